#pragma once

// Window classes and control identifiers of the native window, so that a
// program outside the process (the window test) finds the same controls the
// window creates.
inline constexpr wchar_t kMainWindowClass[] = L"MervixUpdaterWindow";
inline constexpr wchar_t kMessageDialogClass[] = L"MervixMessageDialog";

enum MainControlId : int {
    kVersionLabelId = 1001,
    kUpdateButtonId = 1002,
    kPictureId = 1003,
    kProgressBarId = 1004,
    kStatusBarId = 1005,
    kUpdatingLabelId = 1006,
    kPhaseLabelId = 1007,
    kShareLabelId = 1008,
    kNoticeLabelId = 1009,
    // The rows of several devices.
    kRowsVersionLabelId = 1101,
    kRowsWarningLabelId = 1102,
    kRowsListId = 1103,
    kRowsDetailId = 1104,
    kUpdateAllButtonId = 1105,
    kUpdateRowButtonId = 1106,
};

enum DialogControlId : int {
    // Not IDOK: Escape and Enter go through the dialog manager, and only OK's
    // own click ends the dialog.
    kDialogOkId = 101,
    kDialogReportId = 102,  // "Save report…"
    kDialogMemoId = 201,
};

// The menu bar's commands: the first entry of the window menu's table is
// kMenuCommandBase, the next one more, and so on.
inline constexpr int kMenuCommandBase = 2001;

// "Save report…" in the main window's system menu: a WM_SYSCOMMAND below the
// system's own commands, its low four bits clear as the system asks.
inline constexpr unsigned kSaveReportCommand = 0x0110;
