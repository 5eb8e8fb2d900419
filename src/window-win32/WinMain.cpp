/*
 * Starts the program: registers the common controls, creates the main window and pumps messages
 * until the loop ends. An exception that leaves Run is shown in a message box, and the exit code
 * is 0 either way.
 */
#include <windows.h>
// After windows.h, which it builds on.
#include <commctrl.h>

#include <exception>
#include <string>
#include <vector>

#include "common/ProgramParameters.h"
#include "common/WideText.h"
#include "core/CommandLine.h"
#include "window-model/WindowView.h"
#include "window-win32/MainWindow.h"

namespace {

int Run(int showCommand) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_BAR_CLASSES |
                                                       ICC_PROGRESS_CLASS | ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);

    MainWindow window(HasDowngradeSwitch(ProgramParameters(0, nullptr)));
    // A window that could not be created ends the program without entering the loop.
    if (!window.Create(showCommand)) return 0;

    MSG message;
    // GetMessageW returns 0 for WM_QUIT and -1 on an error; comparing with > 0 ends the loop on
    // both.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        // Tab and Shift+Tab move between the window's controls, as in a dialog.
        if (IsDialogMessageW(window.Window(), &message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int showCommand) {
    try {
        Run(showCommand);
    } catch (const std::exception& failure) {
        MessageBoxW(nullptr, WideText(failure.what()).c_str(), WideText(WindowTitle).c_str(),
                    MB_ICONERROR);
    } catch (...) {
        // Something other than a std::exception carries no text to show, so the box has only its
        // caption and icon.
        MessageBoxW(nullptr, L"", WideText(WindowTitle).c_str(), MB_ICONERROR);
    }
    return 0;
}
