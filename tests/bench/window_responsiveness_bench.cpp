// How well the updater window answers while the device keeps its device
// thread busy: the real window, offscreen, against the simulated device,
// (a) through a whole update with the flash's real timings, (b) through
// the connection checks of a device that answers one byte per second and
// (c) through "Update all" of several devices at once, each in its row. A
// thread of the bench posts a queued call to the window's thread every 20 ms
// and times it until it runs; the longest of these waits is the longest the
// window could not have answered a click, a repaint or a move. During the
// updates the bench also counts the distinct values the progress bar (in
// (c) each row's) took strictly between its minimum and its maximum.
//
//   QT_QPA_PLATFORM=offscreen window_responsiveness_bench [check seconds (10)] [devices (8)]
//   goals: longest wait <= 100 ms in every part; >= 10 progress values, in
//   (c) for every row
//
// It fails when an update does not end with the new version, or when the
// slow device did not start or was never asked anything.
#include <QApplication>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "EventLoopWait.h"
#include "SimDevice.h"
#include "core/FirmwareVersion.h"
#include "window/DeviceRowsPanel.h"
#include "window/MainWindow.h"

namespace {

constexpr std::chrono::milliseconds kProbeInterval{20};

std::int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Posts a queued call to the window's thread every 20 ms from a thread of
// its own, and keeps the longest time one waited before it ran.
class ThreadProbe {
  public:
    explicit ThreadProbe(QObject& target)
        : thread_([this, &target] {
              while (!stopping_) {
                  const std::int64_t posted = SteadyMs();
                  QMetaObject::invokeMethod(
                      &target,
                      [this, posted] {
                          const std::int64_t waited = SteadyMs() - posted;
                          if (waited > longestWaitMs_) longestWaitMs_ = waited;
                          ++answered_;
                      },
                      Qt::QueuedConnection);
                  std::this_thread::sleep_for(kProbeInterval);
              }
          }) {}
    ~ThreadProbe() { Stop(); }
    ThreadProbe(const ThreadProbe&) = delete;
    ThreadProbe& operator=(const ThreadProbe&) = delete;

    void Stop() {
        stopping_ = true;
        if (thread_.joinable()) thread_.join();
    }
    // Read on the window's thread, where the calls run.
    std::int64_t LongestWaitMs() const { return longestWaitMs_; }
    int Answered() const { return answered_; }

  private:
    std::atomic<bool> stopping_{false};
    std::int64_t longestWaitMs_ = 0;
    int answered_ = 0;
    std::thread thread_;
};

void RunFor(int milliseconds) {
    RunUntil([] { return false; }, milliseconds);
}

std::unique_ptr<SimDevice> StartDevice(SimOptions options) {
    auto sim = std::make_unique<SimDevice>(std::move(options));
    if (!sim->Start()) {
        std::fprintf(stderr, "simulator: %s\n", sim->Error().c_str());
        return nullptr;
    }
    setenv("MERVIX_SYSROOT", sim->Root().c_str(), 1);
    return sim;
}

// (a) A whole update, from the click to the device's confirmed return.
bool UpdateRun(std::int64_t& longestWaitMs, std::size_t& progressValues) {
    SimOptions options;
    options.timingScale = 1.0;  // the erase and the writes take their real time
    const std::unique_ptr<SimDevice> sim = StartDevice(options);
    if (!sim) return false;
    MainWindow form({});
    form.show();
    if (!RunUntil([&] { return form.UpdateButton()->isEnabled(); }, 10000)) {
        std::fprintf(stderr, "no update offered: \"%s\"\n", qPrintable(form.StatusText()));
        return false;
    }

    QProgressBar* bar = form.UpdateStatusProgressBar();
    std::set<int> values;
    QObject::connect(bar, &QProgressBar::valueChanged, [&](int value) {
        if (value > bar->minimum() && value < bar->maximum()) values.insert(value);
    });
    // A failed update shows a modal dialog; it is closed so the bench ends.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    });
    closer.start(500);

    const QString expected = "v" + QString::fromStdString(VersionNumbers(CarriedFirmwareVersion));
    ThreadProbe probe(form);
    const std::int64_t started = SteadyMs();
    form.UpdateButton()->click();
    const bool updated = RunUntil(
        [&] {
            return !form.Updating() && form.StatusText().contains(expected) &&
                   form.StatusText().endsWith(" - connected");
        },
        90000);
    probe.Stop();
    RunFor(100);  // the calls still queued run and count
    std::printf("(a) update: %s in %.1f s, \"%s\"; %d calls answered\n",
                updated ? "completed" : "FAILED",
                static_cast<double>(SteadyMs() - started) / 1000.0, qPrintable(form.StatusText()),
                probe.Answered());
    longestWaitMs = probe.LongestWaitMs();
    progressValues = values.size();
    return updated;
}

// (b) Connection checks of a device that answers one byte per second; false
// when the device did not start or no check asked it anything, as then the
// window's thread had nothing to wait for.
bool SlowDeviceRun(int seconds, std::int64_t& longestWaitMs) {
    SimOptions options;
    options.faults = {"slow-bytes=1000"};
    const std::unique_ptr<SimDevice> sim = StartDevice(options);
    if (!sim) return false;
    MainWindow form({});
    form.show();
    ThreadProbe probe(form);
    RunFor(seconds * 1000);
    probe.Stop();
    RunFor(100);
    const std::size_t asked = sim->ReceivedCommands(0).size();
    std::printf(
        "(b) slow device for %d s: %zu commands received, %d checks shown, \"%s\"; %d calls "
        "answered\n",
        seconds, asked, form.ChecksShown(), qPrintable(form.StatusText()), probe.Answered());
    longestWaitMs = probe.LongestWaitMs();
    if (asked == 0) std::fprintf(stderr, "(b) FAILED: no check asked the slow device anything\n");
    return asked > 0;
}

// (c) "Update all" of several devices at once, from the click until every
// row shows its device back with the new version.
bool RowsRun(int devices, std::int64_t& longestWaitMs, std::size_t& fewestProgressValues) {
    SimOptions options;
    options.devices = devices;
    options.timingScale = 1.0;
    const std::unique_ptr<SimDevice> sim = StartDevice(options);
    if (!sim) return false;
    MainWindow form({});
    form.show();
    DeviceRowsPanel& rows = *form.RowsPanel();
    const auto allRows = [&](auto holds) {
        const std::vector<DeviceRowView>& shown = rows.View().rows;
        return static_cast<int>(shown.size()) == devices &&
               std::all_of(shown.begin(), shown.end(), holds);
    };
    if (!RunUntil(
            [&] { return allRows([](const DeviceRowView& row) { return row.updateEnabled; }); },
            20000)) {
        std::fprintf(stderr, "no rows offering the update\n");
        return false;
    }

    // Each row's progress, as the window's thread holds it, every 5 ms.
    std::map<std::string, std::set<int>> values;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        for (const DeviceRowView& row : rows.View().rows)
            if (row.progressVisible && row.progress > 0 && row.progress < 100)
                values[row.usbPort].insert(row.progress);
    });
    sampler.start(5);

    const std::string updated = "Updated to v" + VersionNumbers(CarriedFirmwareVersion);
    ThreadProbe probe(form);
    const std::int64_t started = SteadyMs();
    rows.UpdateAllButton()->click();
    const bool done = RunUntil(
        [&] { return allRows([&](const DeviceRowView& row) { return row.state == updated; }); },
        180000);
    probe.Stop();
    sampler.stop();
    RunFor(100);
    fewestProgressValues = 0;
    if (values.size() == static_cast<std::size_t>(devices)) {
        fewestProgressValues = values.begin()->second.size();
        for (const auto& [port, seen] : values)
            fewestProgressValues = std::min(fewestProgressValues, seen.size());
    }
    std::printf("(c) %d devices: %s in %.1f s; %d calls answered\n", devices,
                done ? "all updated" : "FAILED", static_cast<double>(SteadyMs() - started) / 1000.0,
                probe.Answered());
    longestWaitMs = probe.LongestWaitMs();
    return done;
}

}  // namespace

int main(int argc, char** argv) {
    const int checkSeconds = argc > 1 ? std::atoi(argv[1]) : 10;
    const int devices = argc > 2 ? std::atoi(argv[2]) : 8;
    if (checkSeconds <= 0 || devices < 2) {
        std::fprintf(stderr,
                     "usage: window_responsiveness_bench [check seconds] [devices, at least 2]\n");
        return 2;
    }
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);

    std::int64_t updateWaitMs = 0;
    std::size_t progressValues = 0;
    const bool updated = UpdateRun(updateWaitMs, progressValues);
    std::int64_t slowWaitMs = 0;
    const bool slowChecked = SlowDeviceRun(checkSeconds, slowWaitMs);
    std::int64_t rowsWaitMs = 0;
    std::size_t rowProgressValues = 0;
    const bool rowsUpdated = RowsRun(devices, rowsWaitMs, rowProgressValues);

    std::printf(
        "longest wait of the window's thread: update %lld ms, slow device %lld ms, %d devices "
        "%lld ms (goal <= 100 ms)\n",
        static_cast<long long>(updateWaitMs), static_cast<long long>(slowWaitMs), devices,
        static_cast<long long>(rowsWaitMs));
    std::printf("distinct progress values between 0 and 100 during the update: %zu (goal >= 10)\n",
                progressValues);
    std::printf("fewest distinct progress values of a row among %d: %zu (goal >= 10)\n", devices,
                rowProgressValues);
    return updated && slowChecked && rowsUpdated ? 0 : 1;
}
