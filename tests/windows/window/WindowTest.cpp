// Drives mervix-updater.exe from outside, as its user would see it: starts
// it, finds its window, reads its controls with plain Win32 calls and clicks
// with posted messages, through one scenario of the table both windows
// share. The driver script sets up the simulated device for it, and
// unplugs and plugs it when asked on the standard output.
//
// Usage: window_test.exe TABLE SCENARIO UPDATER.EXE PORT BOOTLOADER_PORT CARRIED
//                        [PICTURE_DIR]
//   TABLE     the scenario table (window-scenarios.txt)
//   PORT      the device's COM port ("COM5"); BOOTLOADER_PORT its bootloader's
//             once it restarts there ("COM6"); CARRIED the version the updater
//             carries ("3.33")
//   PICTURE_DIR  where the pictures of the idle window, the update and the
//                failure dialog go (BMP)
#include <windows.h>
// After windows.h, which they build on.
#include <commctrl.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "ReportDriver.h"
#include "UpdaterDriving.h"
#include "WindowProbe.h"
#include "WindowScenarios.h"
#include "common/WideText.h"
#include "window-win32/ControlIds.h"

namespace {

void CheckDesignedWindow(const Updater& updater, const std::wstring& path,
                         const std::wstring& carried) {
    CheckText(WindowText(updater.window), L"MERVIX Updater", "title");
    RECT client{};
    GetClientRect(updater.window, &client);
    Check(client.right == 320 && client.bottom == 338,
          "client area " + std::to_string(client.right) + " x " + std::to_string(client.bottom));
    const LONG style = GetWindowLongW(updater.window, GWL_STYLE);
    Check((style & WS_SYSMENU) && (style & WS_MINIMIZEBOX) && !(style & WS_MAXIMIZEBOX) &&
              !(style & WS_THICKFRAME),
          "fixed frame with system menu and minimise box only");
    Check(
        WindowText(updater.Control(kVersionLabelId)).ends_with(L"This updater carries v" + carried),
        "version label: " + Utf8Text(WindowText(updater.Control(kVersionLabelId))));
    CheckText(WindowText(updater.Control(kUpdateButtonId)), L"Update Firmware", "button caption");
    const HWND notice = updater.Control(kUpdatingLabelId);
    // Hidden, the notice holds no text that a screen reader could find.
    CheckText(WindowText(notice), L"", "notice text while hidden");
    Check(!IsWindowVisible(notice), "notice hidden");
    Check(!IsWindowVisible(updater.Control(kProgressBarId)), "progress bar hidden");
    Check(IsWindowVisible(updater.Control(kPictureId)), "device picture shown");

    // The picture must not sit under the progress bar or the notice.
    RECT picture{}, bar{}, text{}, overlap{};
    GetWindowRect(updater.Control(kPictureId), &picture);
    GetWindowRect(updater.Control(kProgressBarId), &bar);
    GetWindowRect(notice, &text);
    Check(!IntersectRect(&overlap, &picture, &bar) && !IntersectRect(&overlap, &picture, &text),
          "progress bar and notice clear of the picture");

    // Another process's icon handle cannot be read under every system: the
    // icon is checked where the window takes it from, the executable.
    HMODULE image = LoadLibraryExW(path.c_str(), nullptr,
                                   LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    Check(image && FindResourceW(image, L"MAINICON", MAKEINTRESOURCEW(14)),
          "executable carries the window icon");
    if (image) FreeLibrary(image);

    // Wine's version 6 of the common controls reports an older number: the
    // side-by-side path says which one the manifest brought in.
    const std::wstring controls = ModulePath(updater.process.dwProcessId, L"comctl32.dll");
    std::wstring lower = controls;
    for (wchar_t& c : lower) c = towlower(c);
    Check(lower.find(L"common-controls") != std::wstring::npos,
          "common controls 6 loaded: " + Utf8Text(controls));
}

void Picture(HWND window, const std::wstring& directory, const wchar_t* name) {
    if (directory.empty()) return;
    Check(SaveWindowPicture(window, directory + L"\\" + name), "picture " + Utf8Text(name));
}

// Asks the window for an answer (WM_NULL) every sample. A window that does
// not answer within a second is hung; answers slower than 100 ms are counted
// and reported with the longest, a figure for the reader rather than a bound,
// as a loaded machine can delay this program as much as the window.
constexpr int kHungMs = 1000;
constexpr int kPromptMs = 100;

struct Watch {
    long long longestAnswerMs = 0;
    int unanswered = 0;
    int slowAnswers = 0;
    int samples = 0;
    std::set<int> positions;
    bool noticeSeen = false;
    std::wstring noticeText;
    bool buttonEnabledDuringUpdate = false;

    void Sample(const Updater& updater) {
        const auto start = Clock::now();
        DWORD_PTR result = 0;
        if (!SendMessageTimeoutW(updater.window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, kHungMs, &result))
            ++unanswered;
        const long long answerMs = MillisecondsSince(start);
        if (answerMs > kPromptMs) {
            ++slowAnswers;
            std::printf("slow answer: %lld ms, phase \"%s\"%s\n", answerMs,
                        Utf8Text(WindowText(updater.Control(kPhaseLabelId))).c_str(),
                        updater.Dialog() ? ", dialog open" : "");
        }
        longestAnswerMs = std::max(longestAnswerMs, answerMs);
        ++samples;
        const HWND bar = updater.Control(kProgressBarId);
        if (IsWindowVisible(bar))
            positions.insert(static_cast<int>(SendMessageW(bar, PBM_GETPOS, 0, 0)));
        const HWND notice = updater.Control(kUpdatingLabelId);
        if (IsWindowVisible(notice)) {
            const std::wstring text = WindowText(notice);
            // Read between two looks: at the update's end the window may
            // clear and hide the notice while the text is asked for.
            if (IsWindowVisible(notice)) {
                noticeSeen = true;
                noticeText = text;
            }
            if (updater.ButtonEnabled()) buttonEnabledDuringUpdate = true;
        }
    }
};

// The window through the steps of the table. Every pause samples the
// window's answers and the progress bar.
class Win32ScenarioWindow : public ScenarioWindow {
  public:
    // pictures: where the pictures of the update and of the first error
    // dialog go; empty: none are taken.
    Win32ScenarioWindow(const Updater& updater, Watch& watch, const std::wstring& pictures)
        : updater_(updater), watch_(watch), pictures_(pictures) {}

    // The window has one status bar, the rows' status in it while they are shown.
    std::string Status() override { return Utf8Text(updater_.Status()); }
    int Rows() override {
        const HWND list = updater_.Control(kRowsListId);
        return IsWindowVisible(list) ? static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0))
                                     : 0;
    }
    bool ButtonEnabled() override { return updater_.ButtonEnabled(); }
    std::string Hint() override {
        return Utf8Text(ToolTipText(updater_.window, updater_.Control(kStatusBarId)));
    }
    std::string LineUnderBar() override {
        return Utf8Text(WindowText(updater_.Control(kPhaseLabelId)));
    }
    std::string Warning() override {
        const HWND notice = updater_.Control(kUpdatingLabelId);
        return IsWindowVisible(notice) ? Utf8Text(WindowText(notice)) : "";
    }
    std::string Notice() override {
        const HWND notice = updater_.Control(kNoticeLabelId);
        return IsWindowVisible(notice) ? Utf8Text(WindowText(notice)) : "";
    }
    std::string ShareLine() override {
        return Utf8Text(WindowText(updater_.Control(kShareLabelId)));
    }
    std::string Versions() override {
        return Utf8Text(WindowText(updater_.Control(kVersionLabelId)));
    }
    // Judged on the screen: lit, the picture has the near-black of the
    // device's dark parts; dimmed, nothing darker than half way to the face.
    bool PictureDimmed() override {
        return PixelsNear(updater_.Control(kPictureId), RGB(34, 34, 38), 24) == 0;
    }
    // Read from the list's scroll state and its columns' widths.
    std::string RowsMisfit() override {
        const HWND list = updater_.Control(kRowsListId);
        SCROLLINFO scroll{};
        scroll.cbSize = sizeof scroll;
        scroll.fMask = SIF_RANGE | SIF_PAGE;
        if ((GetWindowLongW(list, GWL_STYLE) & WS_HSCROLL) != 0 &&
            GetScrollInfo(list, SB_HORZ, &scroll) &&
            scroll.nMax - scroll.nMin + 1 > static_cast<int>(scroll.nPage))
            return "a horizontal scroll bar is shown";
        RECT inside{};
        GetClientRect(list, &inside);
        const HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
        const int columns = static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0));
        int width = 0;
        for (int column = 0; column < columns; ++column)
            width += static_cast<int>(SendMessageW(list, LVM_GETCOLUMNWIDTH, column, 0));
        if (width > inside.right)
            return "the columns take " + std::to_string(width) + " of " +
                   std::to_string(inside.right) + " pixels";
        const int rows = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
        const int perPage = static_cast<int>(SendMessageW(list, LVM_GETCOUNTPERPAGE, 0, 0));
        if (rows > perPage)
            return std::to_string(rows) + " rows, " + std::to_string(perPage) + " in sight";
        return {};
    }
    void UpdateAll() override {
        PostMessageW(updater_.Control(kUpdateAllButtonId), BM_CLICK, 0, 0);
    }
    // Kept with the run's other pictures, where it keeps any.
    bool Snapshot(const std::string& name) override {
        if (!pictures_.empty())
            Picture(updater_.window, pictures_, WideText(name + ".bmp").c_str());
        return true;
    }
    // As the keyboard's user does it: the enabled button has the keyboard,
    // and Space presses it.
    void Click() override {
        const HWND button = updater_.Control(kUpdateButtonId);
        Check(WaitFor([&] { return FocusedControl(updater_.window) == button; }, 10000),
              "\"Update Firmware\" has the keyboard");
        PressKey(button, VK_SPACE);
    }
    void RequestClose() override { PostMessageW(updater_.window, WM_CLOSE, 0, 0); }
    // The cable is the driver script's: it is asked on the standard output
    // and answers on the standard input once the device is back.
    bool ReplugDevice() override {
        std::printf("driver: replug\n");
        std::fflush(stdout);
        char answer[32] = {};
        return std::fgets(answer, sizeof answer, stdin) != nullptr &&
               std::string(answer).starts_with("replugged");
    }

    std::optional<ShownDialog> TakeDialog() override {
        const HWND dialog = updater_.Dialog();
        if (!dialog) return std::nullopt;
        ShownDialog shown;
        shown.shownMs = SteadyNowMs();
        Pause(300);  // painted before its picture is judged
        shown.icon = ShownSystemPicture(dialog);
        shown.caption = Utf8Text(WindowText(dialog));
        shown.text = Utf8Text(WindowText(GetDlgItem(dialog, kDialogMemoId)));
        if (shown.icon == "error" && !errorPictured_) {
            Picture(dialog, pictures_, L"failure.bmp");
            errorPictured_ = true;
        }
        const HWND ok = GetDlgItem(dialog, kDialogOkId);
        CheckText(WindowText(ok), L"OK", "dialog button");
        Check(IsWindowVisible(ok), "OK shown");
        Check((GetWindowLongW(dialog, GWL_STYLE) & WS_SYSMENU) == 0, "no title-bar icons");
        Check(!IsWindowEnabled(updater_.window), "main window takes no input meanwhile");
        const HWND report = GetDlgItem(dialog, kDialogReportId);
        // A question's second button is Cancel; OK answers it.
        const bool question = report && WindowText(report) == L"Cancel";
        if (report)
            CheckReportButton(dialog, ok, report, question ? L"Cancel" : L"Save report\u2026");
        // An update's failure is saved from its dialog; every other dialog
        // ends with OK.
        const bool saving = report && !question && !reportPath_.empty() && !savedFromDialog_;
        PostMessageW(saving ? report : ok, BM_CLICK, 0, 0);
        Check(WaitFor(
                  [&] {
                      watch_.Sample(updater_);
                      return !IsWindow(dialog);
                  },
                  5000),
              saving ? "Save report closes the dialog" : "OK closes the dialog");
        if (saving)
            savedFromDialog_ = SaveReportAs(updater_.process.dwProcessId, reportPath_, proposed_);
        Check(IsWindow(updater_.window) &&
                  WaitForSingleObject(updater_.process.hProcess, 0) == WAIT_TIMEOUT,
              "the window stays open");
        return shown;
    }

    void Pause(int ms) override {
        watch_.Sample(updater_);
        const int position = watch_.positions.empty() ? 0 : *watch_.positions.rbegin();
        if (!updatePictured_ && position >= 40) {
            Picture(updater_.window, pictures_, L"update.bmp");
            updatePictured_ = true;
        }
        Sleep(static_cast<DWORD>(ms));
    }

    // Where the failure dialog's "Save report…" is to save its report;
    // empty: the dialogs are ended with OK.
    void SaveFailureReportTo(const std::wstring& path) { reportPath_ = path; }
    bool SavedFromDialog() const { return savedFromDialog_; }
    const std::wstring& ProposedName() const { return proposed_; }

  private:
    // Beside OK at its size and height, 6 apart (at the dialog's DPI).
    void CheckReportButton(HWND dialog, HWND ok, HWND report, const std::wstring& label) {
        CheckText(WindowText(report), label, "second button");
        RECT okRect{}, reportRect{};
        GetWindowRect(ok, &okRect);
        GetWindowRect(report, &reportRect);
        const int gap = MulDiv(6, static_cast<int>(GetDpiForWindow(dialog)), 96);
        Check(
            reportRect.top == okRect.top && reportRect.bottom == okRect.bottom &&
                reportRect.right - reportRect.left == okRect.right - okRect.left &&
                okRect.left - reportRect.right == gap,
            "Save report beside OK: " + std::to_string(okRect.left - reportRect.right) + " apart");
    }

    const Updater& updater_;
    Watch& watch_;
    const std::wstring pictures_;
    std::wstring reportPath_;
    bool savedFromDialog_ = false;
    std::wstring proposed_;
    bool errorPictured_ = false;
    bool updatePictured_ = false;
};

// What the table cannot say: how the window answered meanwhile.
void CheckUpdateFigures(const Updater& updater, const Watch& watch) {
    std::printf(
        "figures: %d WM_NULL answers, longest %lld ms, %d over %d ms, %d unanswered; %zu "
        "distinct progress values\n",
        watch.samples, watch.longestAnswerMs, watch.slowAnswers, kPromptMs, watch.unanswered,
        watch.positions.size());
    Check(watch.unanswered == 0, "the window answered throughout");
    Check(watch.noticeSeen, "notice shown during the update");
    CheckText(watch.noticeText, L"UPDATING FIRMWARE - DO NOT POWER DOWN", "notice text");
    Check(!watch.buttonEnabledDuringUpdate, "button disabled during the update");
    Check(watch.positions.size() >= 10, "progress moved through at least 10 values");
    Check(!IsWindowVisible(updater.Control(kProgressBarId)), "progress bar hidden again");
}

// The report's fields after an update's end.
struct ReportCase {
    const char* scenario;
    const char* end;     // the End: line
    const char* traced;  // a piece of the exchanges
};
const ReportCase kReportCases[] = {
    {"refused-erase", "erase-not-acknowledged", "-> \"X00002000#\""},
    {"no-return", "not-returned", "== end: not-returned"},
    {"full-update", "updated", "== end: updated"},
};

void CheckReport(const std::wstring& path, const std::wstring& proposed, const ReportCase& c,
                 const ScenarioNames& names) {
    const std::string report = ReadFileBytes(path);
    const std::string name = Utf8Text(proposed);
    Check(name.size() == 35 && name.starts_with("mervix-report-20") && name.ends_with(".txt"),
          "proposed file name: " + name);
    Check(report.starts_with("MERVIX Updater report\n"), "report's first line");
    const std::string updater = ReportLine(report, "Updater: ");
    Check(updater.ends_with(", carrying firmware v" + names.carried), "Updater: " + updater);
    const std::string system = ReportLine(report, "System: Windows ");
    Check(!system.empty(), "System: Windows " + system);
    const std::string made = ReportLine(report, "Made: ");
    Check(made.size() == 24 && made.starts_with("20") && made.ends_with("Z"), "Made: " + made);
    const std::string end = ReportLine(report, "End: ");
    Check(end == c.end, "End: " + end);
    Check(report.find(c.traced) != std::string::npos, std::string("exchanges hold ") + c.traced);
    Check(ReportLine(report, "Phases: ").starts_with("restarting-into-bootloader, "),
          "Phases: " + ReportLine(report, "Phases: "));
    if (std::string(c.end) == "updated") {
        const std::string status = "MERVIX-3G v" + names.carried + " on " + names.port;
        Check(ReportLine(report, "Last check: ") == "connected (" + status + " - connected)",
              "Last check: " + ReportLine(report, "Last check: "));
        Check(report.find("  application  " + names.port + "  MERVIX-3G  v" + names.carried +
                          "\n") != std::string::npos,
              "the device's row");
    }
    DeleteFileW(path.c_str());
}

std::wstring Wide(const char* text) {
    std::wstring wide;
    for (const char* c = text; *c; ++c) wide += static_cast<wchar_t>(*c);
    return wide;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 7) {
        std::printf(
            "usage: window_test TABLE SCENARIO UPDATER.EXE PORT BOOTLOADER_PORT CARRIED "
            "[PICTURE_DIR]\n");
        return 2;
    }
    const ScenarioTable table = ReadScenarioTable(Utf8Text(argv[1]));
    const std::string name = Utf8Text(argv[2]);
    const std::wstring path = argv[3];
    const ScenarioNames names{Utf8Text(argv[4]), Utf8Text(argv[5]), Utf8Text(argv[6])};
    const std::wstring pictures = argc > 7 ? argv[7] : L"";
    if (!table.error.empty()) {
        std::printf("FAIL %s\n", table.error.c_str());
        return 1;
    }
    const WindowScenario* scenario = nullptr;
    for (const WindowScenario& candidate : table.scenarios)
        if (candidate.name == name) scenario = &candidate;
    if (!scenario) {
        std::printf("FAIL no scenario %s in the table\n", name.c_str());
        return 1;
    }

    std::wstring parameters;
    for (const std::string& argument : scenario->windowArguments)
        parameters += (parameters.empty() ? L"" : L" ") + Wide(argument.c_str());
    Updater updater;
    if (!Start(updater, path, parameters)) {
        std::printf("FAIL the updater's window did not appear\n");
        // Left running, it would hold the device in the next scenario.
        if (updater.process.hProcess) TerminateProcess(updater.process.hProcess, 1);
        return 1;
    }
    if (!scenario->device) {
        // With a device the first check may already have offered the update.
        Check(!updater.ButtonEnabled(), "button disabled at start");
        CheckDesignedWindow(updater, path, Wide(names.carried.c_str()));
    }
    Watch watch;
    // The update's picture and the refused restart's dialog are the ones
    // the documentation shows.
    Win32ScenarioWindow window(updater, watch,
                               name == "full-update" || name == "refused-restart" ? pictures : L"");
    const ReportCase* reportCase = nullptr;
    for (const ReportCase& c : kReportCases)
        if (name == c.scenario) reportCase = &c;
    const std::wstring reportPath = FreshReportPath(std::wstring(L"report-") + argv[2]);
    if (reportCase && name != "full-update") window.SaveFailureReportTo(reportPath);
    Failures() += RunScenarioSteps(*scenario, window, names, Check);
    if (reportCase && name != "full-update") {
        Check(window.SavedFromDialog(), "report saved from the failure dialog");
        if (window.SavedFromDialog())
            CheckReport(reportPath, window.ProposedName(), *reportCase, names);
    } else if (reportCase) {
        // After a good update, from the window's system menu.
        PostMessageW(updater.window, WM_SYSCOMMAND, kSaveReportCommand, 0);
        std::wstring proposed;
        if (SaveReportAs(updater.process.dwProcessId, reportPath, proposed))
            CheckReport(reportPath, proposed, *reportCase, names);
    }
    if (!scenario->device) Picture(updater.window, pictures, L"idle.bmp");
    if (name == "full-update") CheckUpdateFigures(updater, watch);
    if (name == "refused-restart") Check(!watch.noticeSeen, "notice never shown");
    CloseAndCheckExit(updater);
    std::printf("%s: %d failure(s)\n", name.c_str(), Failures());
    return Failures() == 0 ? 0 : 1;
}
