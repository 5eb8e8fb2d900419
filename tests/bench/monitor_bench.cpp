// Cost of watching a connected device: the updater window, offscreen,
// connected to the simulated device for a while (default 30 s). Reports the
// window process's CPU time as a share of one core, the number of checks
// that ran, and whether any of them sent something to the device.
//
//   QT_QPA_PLATFORM=offscreen monitor_bench [seconds]   (goal: <= 0.2 %)
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "BenchFigures.h"
#include "SimDevice.h"
#include "window/MainWindow.h"

namespace {

// Runs the event loop for `milliseconds`.
void RunEventLoop(QApplication& app, int milliseconds) {
    QTimer::singleShot(milliseconds, &app, &QApplication::quit);
    QApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
    if (seconds <= 0) {
        std::fprintf(stderr, "usage: monitor_bench [seconds]\n");
        return 2;
    }
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);

    SimDevice sim;
    if (!sim.Start()) {
        std::fprintf(stderr, "simulator: %s\n", sim.Error().c_str());
        return 1;
    }
    setenv("MERVIX_SYSROOT", sim.Root().c_str(), 1);
    MainWindow form({});
    form.show();

    QElapsedTimer waited;
    waited.start();
    while (!form.StatusText().endsWith(" - connected") && waited.elapsed() < 10000)
        RunEventLoop(app, 100);
    if (!form.StatusText().endsWith(" - connected")) {
        std::fprintf(stderr, "not connected: \"%s\"\n", qPrintable(form.StatusText()));
        return 1;
    }

    int checks = 0;
    QObject::connect(&form, &MainWindow::checkShown, [&checks] { ++checks; });
    const std::size_t commandsBefore = sim.ReceivedCommands().size();
    const double cpuBefore = CpuSeconds();
    QElapsedTimer wall;
    wall.start();
    RunEventLoop(app, seconds * 1000);
    const double cpu = CpuSeconds() - cpuBefore;
    const double wallSeconds = static_cast<double>(wall.elapsed()) / 1000.0;
    const std::size_t commandsSent = sim.ReceivedCommands().size() - commandsBefore;

    std::printf("connected for %.1f s (\"%s\"): %d checks, %zu commands sent to the device\n",
                wallSeconds, qPrintable(form.StatusText()), checks, commandsSent);
    std::printf("CPU time %.1f ms = %.3f %% of one core (goal <= 0.2 %%)\n", cpu * 1000.0,
                100.0 * cpu / wallSeconds);
    return 0;
}
