#include <windows.h>
// After windows.h, which they build on.
#include <commctrl.h>
#include <shellapi.h>

#include <exception>
#include <string>
#include <vector>

#include "common/WideText.h"
#include "core/CommandLine.h"
#include "window-model/WindowView.h"
#include "window-win32/MainWindow.h"

namespace {

// The parameters after the program's own path, as UTF-8.
std::vector<std::string> Parameters() {
    std::vector<std::string> parameters;
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments) return parameters;
    for (int i = 1; i < count; ++i) parameters.push_back(Utf8Text(arguments[i]));
    LocalFree(arguments);
    return parameters;
}

int Run(int showCommand) {
    INITCOMMONCONTROLSEX controls{sizeof controls,
                                  ICC_STANDARD_CLASSES | ICC_BAR_CLASSES | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);

    MainWindow window(HasDowngradeSwitch(Parameters()));
    if (!window.Create(showCommand)) return 0;

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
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
        MessageBoxW(nullptr, L"", WideText(WindowTitle).c_str(), MB_ICONERROR);
    }
    return 0;
}
