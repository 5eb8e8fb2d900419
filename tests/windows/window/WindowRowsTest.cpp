// Several simulated devices in mervix-updater.exe, driven from outside as
// its user would: four devices give four rows; the second row, chosen with
// the arrow keys, is updated by Space on "Update selected" and fails (its
// device refuses the erase), "Update all" brings the others to the carried
// version, the window refuses to close meanwhile, and a device plugged in
// during the updates gets a row of its own without disturbing them; with
// all but the first device unplugged, the window is the single device's
// again. The driver script (window_rows.py) sets the devices up, plugs the
// fifth in and the others out when asked on the standard output, and checks
// the simulated devices' versions once the window has closed.
//
// Usage: window_rows_test.exe UPDATER.EXE CARRIED FIRST_PORT SECOND_PORT
//                             [PICTURE_DIR]
//   CARRIED      the version the updater carries ("3.33")
//   FIRST_PORT, SECOND_PORT  the COM ports of the devices on the first and
//                second sockets
//   PICTURE_DIR  where the pictures of the rows during and after the
//                updates go (BMP)
#include <windows.h>
// After windows.h, which they build on.
#include <commctrl.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "ReportDriver.h"
#include "UpdaterDriving.h"
#include "WindowProbe.h"
#include "common/WideText.h"
#include "window-model/DeviceRowsView.h"
#include "window-win32/ControlIds.h"

namespace {

enum Column { SocketColumn, ModelColumn, VersionColumn, StateColumn, ProgressColumn };

// Generous bounds: a few updates at once under Wine on a loaded machine.
constexpr int kRowsTimeoutMs = 60000;
constexpr int kUpdateTimeoutMs = 180000;

const std::wstring kUpdated = L"Updated to v";
const std::wstring kAvailable = L"Update available";
const std::wstring kFailed = L"Failed: the device did not confirm the erase";

struct Rows {
    const Updater& updater;

    HWND List() const { return updater.Control(kRowsListId); }
    int Count() const { return static_cast<int>(SendMessageW(List(), LVM_GETITEMCOUNT, 0, 0)); }
    std::wstring Cell(int row, int column) const { return ListItemText(List(), row, column); }
    std::wstring State(int row) const { return Cell(row, StateColumn); }
    int Selected() const {
        return static_cast<int>(
            SendMessageW(List(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    }
    bool Shown() const { return IsWindowVisible(List()) != FALSE; }
    // count rows, the ones listed in rowsShowing showing state.
    bool Are(int count, const std::vector<int>& rowsShowing, const std::wstring& state) const {
        if (!Shown() || Count() != count) return false;
        for (int row : rowsShowing)
            if (State(row) != state) return false;
        return true;
    }
};

std::string Quoted(const std::wstring& text) {
    return "\"" + Utf8Text(text) + "\"";
}

// A progress cell's percentage ("37%"), from 1 to 100; 0 for any other
// text, an empty cell or "0%" included, as neither shows progress.
int ShownPercent(const std::wstring& cell) {
    if (cell.size() < 2 || cell.size() > 4 || cell.back() != L'%') return 0;
    int percent = 0;
    for (std::size_t i = 0; i + 1 < cell.size(); ++i) {
        if (cell[i] < L'0' || cell[i] > L'9') return 0;
        percent = percent * 10 + (cell[i] - L'0');
    }
    return percent <= 100 ? percent : 0;
}

// Waits for done, then checks it; what it says is read after the wait.
void CheckSoon(const std::function<bool()>& done, const std::function<std::string()>& what) {
    const bool ok = WaitFor(done, kRowsTimeoutMs);
    Check(ok, what());
}

// Asks the driver script for request ("add": a fifth device; "unplug":
// every device but the first unplugged) and waits for its answer.
bool AskDriver(const char* request) {
    std::printf("driver: %s\n", request);
    std::fflush(stdout);
    char answer[32] = {};
    return std::fgets(answer, sizeof answer, stdin) != nullptr &&
           std::string(answer).starts_with("done");
}

void CheckRowsShown(const Updater& updater, const Rows& rows, const std::wstring& carried) {
    RECT client{};
    GetClientRect(updater.window, &client);
    Check(client.right == 560 && client.bottom == 300,
          "client area " + std::to_string(client.right) + " x " + std::to_string(client.bottom));
    Check(!IsWindowVisible(updater.Control(kUpdateButtonId)) &&
              !IsWindowVisible(updater.Control(kPictureId)) &&
              !IsWindowVisible(updater.Control(kVersionLabelId)),
          "the single device's controls hidden");
    CheckText(WindowText(rows.List()), WideText(RowsListName), "the list's name");
    const LONG style = GetWindowLongW(rows.List(), GWL_STYLE);
    Check((style & LVS_TYPEMASK) == LVS_REPORT && (style & LVS_SINGLESEL) && (style & WS_TABSTOP),
          "a report list of single rows, reached by Tab");
    for (int row = 0; row < 4; ++row) {
        const std::string which = "row " + std::to_string(row + 1) + " ";
        CheckText(rows.Cell(row, SocketColumn), L"Port 1." + std::to_wstring(row + 1),
                  which + "socket");
        CheckText(rows.Cell(row, ModelColumn), L"MERVIX-3G", which + "model");
        CheckText(rows.Cell(row, VersionColumn), L"3.30", which + "version");
        CheckText(rows.Cell(row, ProgressColumn), L"", which + "progress before the update");
    }
    CheckText(updater.Status(), L"4 MERVIX attached", "status bar");
    CheckText(WindowText(updater.Control(kRowsVersionLabelId)), L"This updater carries v" + carried,
              "version label");
    Check(!IsWindowVisible(updater.Control(kRowsWarningLabelId)), "no power warning yet");
    CheckText(WindowText(updater.Control(kUpdateAllButtonId)), WideText(UpdateAllLabel),
              "first button");
    CheckText(WindowText(updater.Control(kUpdateRowButtonId)), WideText(UpdateRowLabel),
              "second button");
    Check(IsWindowEnabled(updater.Control(kUpdateAllButtonId)), "Update all enabled");
}

// The arrows choose the second row, Tab goes to the buttons and Space on
// "Update selected" starts that row's update alone.
void UpdateSecondRowByKeyboard(const Updater& updater, const Rows& rows,
                               const std::wstring& secondPort) {
    Check(WaitFor([&] { return FocusedControl(updater.window) == rows.List(); }, kRowsTimeoutMs),
          "the rows have the keyboard");
    Check(rows.Selected() == 0, "the first row selected");
    PressKey(rows.List(), VK_DOWN);
    Check(WaitFor([&] { return rows.Selected() == 1; }, kRowsTimeoutMs),
          "Down selects the second row");
    const HWND detail = updater.Control(kRowsDetailId);
    const std::wstring expectedDetail = L"MERVIX-3G v3.30 on " + secondPort + L" - connected";
    CheckSoon(
        [&] { return WindowText(detail) == expectedDetail; },
        [&] { return "the second row's story under the list: " + Quoted(WindowText(detail)); });

    const HWND updateAll = updater.Control(kUpdateAllButtonId);
    const HWND updateRow = updater.Control(kUpdateRowButtonId);
    PressKey(rows.List(), VK_TAB);
    Check(WaitFor([&] { return FocusedControl(updater.window) == updateAll; }, kRowsTimeoutMs),
          "Tab moves to \"Update all\"");
    PressKey(updateAll, VK_TAB);
    Check(WaitFor([&] { return FocusedControl(updater.window) == updateRow; }, kRowsTimeoutMs),
          "Tab moves to \"Update selected\"");
    Check(IsWindowEnabled(updateRow) != FALSE, "Update selected enabled");
    PressKey(updateRow, VK_SPACE);
    CheckSoon([&] { return rows.State(1) != kAvailable; },
              [&] {
                  return "Space on \"Update selected\" starts the second row: " +
                         Quoted(rows.State(1));
              });
    Check(rows.State(0) == kAvailable && rows.State(2) == kAvailable && rows.State(3) == kAvailable,
          "the other rows left alone");
}

// While the updates run: progress in the rows, the power warning, the
// refused close and end of session, and a device plugged in.
void WhileUpdating(const Updater& updater, const Rows& rows, const std::wstring& pictures) {
    std::wstring progress;
    CheckSoon(
        [&] {
            progress = rows.Cell(0, ProgressColumn);
            return ShownPercent(progress) > 0;
        },
        [&] { return "the first row's progress, from 1% to 100%: " + Quoted(progress); });
    const HWND warning = updater.Control(kRowsWarningLabelId);
    Check(IsWindowVisible(warning) != FALSE, "the power warning shows");
    CheckText(WindowText(warning), L"UPDATING FIRMWARE - DO NOT POWER DOWN", "power warning");
    Check(!IsWindowEnabled(updater.Control(kUpdateAllButtonId)), "Update all disabled");

    DWORD_PTR endSession = 1;
    Check(SendMessageTimeoutW(updater.window, WM_QUERYENDSESSION, 0, 0, SMTO_ABORTIFHUNG, 5000,
                              &endSession) &&
              endSession == FALSE,
          "the end of the session refused");
    PostMessageW(updater.window, WM_CLOSE, 0, 0);
    HWND dialog = nullptr;
    Check(WaitFor([&] { return (dialog = updater.Dialog()) != nullptr; }, kRowsTimeoutMs),
          "closing shows a dialog");
    if (dialog) {
        const std::string text = Utf8Text(WindowText(GetDlgItem(dialog, kDialogMemoId)));
        Check(text.starts_with("The firmware update is still running."), "dialog: " + text);
        PostMessageW(GetDlgItem(dialog, kDialogOkId), BM_CLICK, 0, 0);
        Check(WaitFor([&] { return !IsWindow(dialog); }, kRowsTimeoutMs), "OK closes it");
    }
    Check(IsWindow(updater.window) &&
              WaitForSingleObject(updater.process.hProcess, 0) == WAIT_TIMEOUT,
          "the window stays open");

    Check(AskDriver("add"), "a fifth device plugged in");
    Check(WaitFor([&] { return rows.Count() == 5 && rows.State(4) == kAvailable; }, kRowsTimeoutMs),
          "the fifth device gets its row");
    CheckText(rows.Cell(4, SocketColumn), L"Port 1.5", "its socket");
    bool stillUpdating = false;
    for (int row : {0, 2, 3}) {
        const std::wstring state = rows.State(row);
        Check(state.find(L"Failed") == std::wstring::npos && state != kAvailable,
              "row " + std::to_string(row + 1) + " undisturbed: \"" + Utf8Text(state) + "\"");
        stillUpdating = stillUpdating || state.find(kUpdated) == std::wstring::npos;
    }
    Check(stillUpdating, "the device came while updates ran");
    if (!pictures.empty())
        Check(SaveWindowPicture(updater.window, pictures + L"\\rows-updating.bmp"),
              "picture rows-updating.bmp");
}

void CheckEnds(const Updater& updater, const Rows& rows, const std::wstring& carried,
               const std::wstring& pictures) {
    const bool ended = WaitFor(
        [&] {
            return rows.Are(5, {0, 2, 3}, kUpdated + carried) && rows.State(1) == kFailed &&
                   rows.State(4) == kAvailable;
        },
        kUpdateTimeoutMs);
    std::string states;
    for (int row = 0; row < rows.Count(); ++row) states += " \"" + Utf8Text(rows.State(row)) + "\"";
    Check(ended, "three rows updated, the second failed, the fifth untouched:" + states);
    CheckText(rows.Cell(1, ProgressColumn), L"", "no progress on the failed row");
    // "Update selected" went grey under the keyboard, which went back to the rows.
    Check(FocusedControl(updater.window) == rows.List(), "the rows have the keyboard again");
    // Not selected, the failed state is drawn in the error colour.
    PressKey(rows.List(), VK_UP);
    Check(WaitFor([&] { return rows.Selected() == 0; }, kRowsTimeoutMs),
          "Up selects the first row");
    Check(WaitFor([&] { return PixelsNear(rows.List(), RGB(0xB0, 0x00, 0x20), 40) > 20; },
                  kRowsTimeoutMs),
          "the failed row's state in the error colour");
    PressKey(rows.List(), VK_DOWN);
    const HWND detail = updater.Control(kRowsDetailId);
    CheckSoon(
        [&] {
            return rows.Selected() == 1 &&
                   Utf8Text(WindowText(detail)).starts_with("The device did not confirm erasing");
        },
        [&] { return "the failed row's story: " + Quoted(WindowText(detail)); });
    // The second device failed in a run of its own, before "Update all".
    CheckSoon([&] { return updater.Status() == L"5 MERVIX attached - 3 updated"; },
              [&] { return "status bar: " + Quoted(updater.Status()); });
    Check(!IsWindowVisible(updater.Control(kRowsWarningLabelId)), "the power warning gone");
    Check(IsWindowEnabled(updater.Control(kUpdateAllButtonId)) != FALSE,
          "Update all offered for the newcomer");
    if (!pictures.empty())
        Check(SaveWindowPicture(updater.window, pictures + L"\\rows.bmp"), "picture rows.bmp");
}

// "Save report…" in the window's system menu: the report holds the rows
// as the window shows them.
void CheckReportOfRows(const Updater& updater, const std::wstring& carried) {
    const std::wstring path = FreshReportPath(L"report-rows");
    PostMessageW(updater.window, WM_SYSCOMMAND, kSaveReportCommand, 0);
    std::wstring proposed;
    if (!SaveReportAs(updater.process.dwProcessId, path, proposed)) return;
    const std::string report = ReadFileBytes(path);
    Check(report.find("Devices in the window's rows (5 MERVIX attached - 3 updated):\n") !=
              std::string::npos,
          "the report's rows heading");
    // Each row's line: its USB port first, here the location path of the
    // hub's socket, then what its row shows.
    const auto rowLine = [&](int socket) {
        const std::size_t at = report.find("#USB(1)#USB(" + std::to_string(socket) + ") ");
        if (at == std::string::npos) return std::string();
        const std::size_t start = report.rfind('\n', at) + 1;
        return report.substr(start, report.find('\n', at) - start);
    };
    const auto holds = [](const std::string& line, std::initializer_list<const char*> parts) {
        for (const char* part : parts)
            if (line.find(part) == std::string::npos) return false;
        return true;
    };
    const std::string updated = "Updated to v" + Utf8Text(carried);
    const std::string first = rowLine(1);
    Check(holds(first, {"MERVIX-3G", updated.c_str()}), "the report's first row: " + first);
    const std::string second = rowLine(2);
    Check(holds(second, {"MERVIX", "Failed: the device did not confirm the erase",
                         "The device did not confirm erasing"}),
          "the report's second row: " + second);
    const std::string fifth = rowLine(5);
    Check(holds(fifth, {"MERVIX-3G", "3.30", "Update available"}),
          "the report's fifth row: " + fifth);
    DeleteFileW(path.c_str());
}

// The second device's erase works again: "Update all" writes the failed
// device, waiting in its bootloader, and the newcomer, so that every row ends
// at the carried version.
void UpdateAllAgain(const Updater& updater, const Rows& rows, const std::wstring& carried) {
    Check(AskDriver("mend"), "the second device's erase works again");
    CheckSoon([&] { return IsWindowEnabled(updater.Control(kUpdateAllButtonId)) != FALSE; },
              [] { return std::string("Update all offered for the failed row and the newcomer"); });
    PostMessageW(updater.Control(kUpdateAllButtonId), BM_CLICK, 0, 0);
    const bool ended = WaitFor(
        [&] {
            return rows.Are(5, {0, 1, 2, 3, 4}, kUpdated + carried);
        },
        kUpdateTimeoutMs);
    std::string states;
    for (int row = 0; row < rows.Count(); ++row) states += " \"" + Utf8Text(rows.State(row)) + "\"";
    Check(ended, "Update all again: every row updated:" + states);
}

// One device left: the rows go, and the window is the single device's
// again, at its own size, the keyboard on the window.
void CheckBackToOneDevice(const Updater& updater, const Rows& rows, const std::wstring& carried,
                          const std::wstring& firstPort) {
    Check(AskDriver("unplug"), "all but the first device unplugged");
    const std::wstring status = L"MERVIX-3G v" + carried + L" on " + firstPort + L" - connected";
    CheckSoon([&] { return !rows.Shown() && updater.Status() == status; },
              [&] { return "the single device's status: " + Quoted(updater.Status()); });
    RECT client{};
    GetClientRect(updater.window, &client);
    Check(client.right == 320 && client.bottom == 338,
          "client area " + std::to_string(client.right) + " x " + std::to_string(client.bottom));
    Check(IsWindowVisible(updater.Control(kUpdateButtonId)) &&
              IsWindowVisible(updater.Control(kPictureId)) &&
              IsWindowVisible(updater.Control(kVersionLabelId)) &&
              !IsWindowVisible(updater.Control(kUpdateAllButtonId)),
          "the single device's controls back, the rows' gone");
    Check(!updater.ButtonEnabled(), "no update offered for the updated device");
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 5) {
        std::printf(
            "usage: window_rows_test UPDATER.EXE CARRIED FIRST_PORT SECOND_PORT [PICTURE_DIR]\n");
        return 2;
    }
    const std::wstring path = argv[1];
    const std::wstring carried = argv[2];
    const std::wstring firstPort = argv[3];
    const std::wstring secondPort = argv[4];
    const std::wstring pictures = argc > 5 ? argv[5] : L"";

    Updater updater;
    if (!Start(updater, path, L"")) {
        std::printf("FAIL the updater's window did not appear\n");
        if (updater.process.hProcess) TerminateProcess(updater.process.hProcess, 1);
        return 1;
    }
    const Rows rows{updater};
    Check(WaitFor(
              [&] {
                  return rows.Are(4, {0, 1, 2, 3}, kAvailable);
              },
              kRowsTimeoutMs),
          "four devices give four rows, each offered the update");
    if (Failures() == 0) {
        CheckRowsShown(updater, rows, carried);
        UpdateSecondRowByKeyboard(updater, rows, secondPort);
        PostMessageW(updater.Control(kUpdateAllButtonId), BM_CLICK, 0, 0);
        WhileUpdating(updater, rows, pictures);
        CheckEnds(updater, rows, carried, pictures);
        CheckReportOfRows(updater, carried);
        UpdateAllAgain(updater, rows, carried);
        CheckBackToOneDevice(updater, rows, carried, firstPort);
    }
    CloseAndCheckExit(updater);
    std::printf("rows: %d failure(s)\n", Failures());
    return Failures() == 0 ? 0 : 1;
}
