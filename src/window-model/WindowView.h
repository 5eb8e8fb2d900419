#pragma once

#include <optional>
#include <string>

// The picture a message dialog shows beside its text.
enum class DialogIcon { Error, Warning };

// The buttons a message dialog shows: OK, or beside it "Save report…"
// (the failures of an update) or "Cancel" (a question).
enum class DialogButtons { Ok, OkAndSaveReport, OkAndCancel };

// The button that ended a message dialog.
enum class DialogAnswer { Ok, SaveReport, Cancel };

// A modal message with its buttons.
struct DialogRequest {
    std::string caption{};
    std::string text{};
    DialogIcon icon = DialogIcon::Error;
    DialogButtons buttons = DialogButtons::Ok;

    bool operator==(const DialogRequest&) const = default;
};

// Everything a window shows, as the model decided it. A window draws each
// field into its control and decides nothing of its own.
struct WindowView {
    std::string status{};  // the status bar
    std::string hint{};    // the status bar's tooltip, in lines; empty: none
    // The installed version, once known, and the carried one.
    std::string versionLabel{};
    bool updateEnabled = false;
    bool progressVisible = false;
    int progress = 0;  // 0 to 100
    // Under the progress bar, one line: the update's phase, or once the
    // device is back with the version written, the success line. At most
    // one of the two is set.
    std::string phaseLine{};
    std::string successLine{};
    // While the blocks are written: their share and, once a few are
    // written, the time left.
    std::string shareLine{};
    // Sentences in sight under the status: why the last update failed and
    // what to do (until the next update or a replug), what to do about a
    // port the system refused, or how to connect a device. Empty: none.
    std::string notice{};
    bool noticeIsFailure = false;  // drawn in the error colour
    // No device attached: its picture is shown dimmed.
    bool pictureDimmed = false;
    // The warning against powering down: its text while shown, empty while
    // hidden, so that assistive technology finds nothing to read then.
    bool warningVisible = false;
    std::string warning{};
    // Due to be shown modally; the window tells the model when it opens
    // and closes it.
    std::optional<DialogRequest> dialog{};

    bool operator==(const WindowView&) const = default;

    // What the one line under the progress bar shows.
    const std::string& LineUnderBar() const {
        return successLine.empty() ? phaseLine : successLine;
    }
};

// The main window's title, also the caption of its own notices.
inline constexpr char WindowTitle[] = "MERVIX Updater";

// How the window's user tries the update again, as its messages say.
inline constexpr char WindowRetry[] = "press \"Update Firmware\" again";

// The report's button in the failure dialog and its item in the window's
// menus; the title of the dialog that asks where to save it.
inline constexpr char SaveReportLabel[] = "Save report…";
inline constexpr char SaveReportTitle[] = "Save report";
// What the save dialog calls the report's kind of file (*.txt).
inline constexpr char ReportFileKind[] = "Text files";

// The button beside OK: its label and its answer; buttons is not Ok.
inline const char* SecondButtonLabel(DialogButtons buttons) {
    return buttons == DialogButtons::OkAndCancel ? "Cancel" : SaveReportLabel;
}
inline DialogAnswer SecondButtonAnswer(DialogButtons buttons) {
    return buttons == DialogButtons::OkAndCancel ? DialogAnswer::Cancel : DialogAnswer::SaveReport;
}
