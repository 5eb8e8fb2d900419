// The updater executable's own conventions: --help and --version answer in
// the terminal without opening a window, and without a display it says in
// one line to use the command-line tool, with exit code 1, instead of letting
// the toolkit abort.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

struct UpdaterRun {
    int exitCode = -1;
    std::string out;  // standard output and standard error, in order
};

// Runs the updater through the shell with the environment changes given.
UpdaterRun RunUpdater(const std::string& environment, const std::string& arguments) {
    const std::string command = "env " + environment +
                                " MERVIX_SYSROOT=" + MERVIX_TEST_EMPTY_SYSROOT + " " +
                                MERVIX_UPDATER_BINARY + " " + arguments + " 2>&1";
    UpdaterRun run;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) run.out += buffer;
    const int status = pclose(pipe);
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    return run;
}

const char* const kNoDisplay = "-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM";

TEST(WindowCommandLine, HelpAndVersionPrintAndEndWithoutADisplay) {
    for (const char* help : {"--help", "-h", "/DOWNGRADE --help"}) {
        const UpdaterRun run = RunUpdater(kNoDisplay, help);
        EXPECT_EQ(run.exitCode, 0) << help;
        EXPECT_TRUE(run.out.starts_with("usage: mervix-updater ")) << run.out;
        EXPECT_NE(run.out.find("--downgrade"), std::string::npos);
    }
    const UpdaterRun version = RunUpdater(kNoDisplay, "--version");
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, std::string("mervix-updater ") + MERVIX_PROJECT_VERSION +
                               "\ncarried firmware v" + MERVIX_TEST_VERSION_TEXT + "\n");
}

TEST(WindowCommandLine, WithoutADisplayPointsToTheCommandLineTool) {
    for (const char* environment : {kNoDisplay, "-u QT_QPA_PLATFORM DISPLAY= WAYLAND_DISPLAY="}) {
        const UpdaterRun run = RunUpdater(environment, "");
        EXPECT_EQ(run.exitCode, 1) << environment;
        EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << run.out;
        EXPECT_NE(run.out.find("no display"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("mervix-update "), std::string::npos) << run.out;
    }
}

}  // namespace
