// The report the real window (offscreen) saves for support, against the
// simulated device and a device on a pseudo-terminal: made from the failure
// dialog's second button and from the status bar's menu, saved through the
// save dialog, its fields read back from the file, texts from outside
// escaped, the trace bounded however the device floods its port, and a
// report that cannot be written said so.
#include <poll.h>
#include <unistd.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "PtyPeer.h"
#include "SimDevice.h"
#include "SysfsTree.h"
#include "common/TimeStamp.h"
#include "core/LastUpdateRecord.h"
#include "window-model/SystemName.h"
#include "window/DeviceRowsPanel.h"
#include "window/MainWindow.h"
#include "window/dialog/MessageDialog.h"

namespace {

// A message dialog as the driver found it.
struct SeenMessage {
    QString text;
    bool reportOffered = false;
    QRect ok;
    QRect report;
};

// Answers the modal windows a report passes through: in a message dialog it
// presses "Save report…" where offered (once, after the window has shown
// the check that follows the dialog, so that the report's last check is
// known) and OK otherwise; in the save dialog it notes the proposed path
// and types savePath instead.
class ModalDriver {
  public:
    ModalDriver(const MainWindow& form, QString savePath)
        : form_(form), savePath_(std::move(savePath)) {
        poll_.setInterval(5);
        QObject::connect(&poll_, &QTimer::timeout, [this] { Visit(); });
        poll_.start();
    }

    std::vector<SeenMessage> messages;
    QString proposed;  // by the save dialog
    int saveDialogs = 0;

  private:
    void Visit() {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* dialog = qobject_cast<MessageDialog*>(modal); dialog && dialog->isVisible()) {
            SeenMessage seen{dialog->MessageView->toPlainText(), dialog->ReportButton->isVisible(),
                             dialog->OkButton->geometry(), dialog->ReportButton->geometry()};
            if (seen.reportOffered && !reportPressed_) {
                if (checksAtDialog_ < 0) checksAtDialog_ = form_.ChecksShown();
                if (form_.ChecksShown() <= checksAtDialog_) return;
                messages.push_back(seen);
                reportPressed_ = true;
                dialog->ReportButton->click();
            } else {
                messages.push_back(seen);
                dialog->OkButton->click();
            }
        } else if (auto* save = qobject_cast<QFileDialog*>(modal); save && save->isVisible()) {
            ++saveDialogs;
            proposed = save->selectedFiles().value(0);
            QLineEdit* name = save->findChild<QLineEdit*>("fileNameEdit");
            name->setText(savePath_);
            QTest::keyClick(name, Qt::Key_Return);
        }
    }

    const MainWindow& form_;
    QString savePath_;
    QTimer poll_;
    bool reportPressed_ = false;
    int checksAtDialog_ = -1;
};

std::string ReadFile(const QString& path) {
    std::ifstream file(path.toStdString(), std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The report's line that starts with `start`, without it; empty when none.
std::string LineAfter(const std::string& report, const std::string& start) {
    const std::size_t at = report.find("\n" + start);
    if (at == std::string::npos) return {};
    const std::size_t from = at + 1 + start.size();
    return report.substr(from, report.find('\n', from) - from);
}

bool Holds(const std::string& text, const std::string& piece) {
    return text.find(piece) != std::string::npos;
}

// Opens a status bar's context menu as a right click does and picks its
// report item once the menu shows.
void PickReportFromStatusBarMenu(QWidget* statusBar) {
    const QPoint at(5, 5);
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, statusBar->mapToGlobal(at));
    QApplication::sendEvent(statusBar, &click);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QVERIFY(menu);
    QCOMPARE(menu->actions().size(), 1);
    QCOMPARE(menu->actions().front()->text(), QString("Save report…"));
    // Queued: the save dialog's modal loop must not run inside this call.
    QMetaObject::invokeMethod(menu->actions().front(), &QAction::trigger, Qt::QueuedConnection);
}

// The application on the far end of a pseudo-terminal: it answers its
// version queries with 3.29, and once told to flood, sends line ends
// without end.
class FloodingFirmware {
  public:
    explicit FloodingFirmware(PtyPeer& device) : thread_([this, &device] { Run(device); }) {}
    ~FloodingFirmware() {
        stop_ = true;
        thread_.join();
    }

    // Returns once the first line ends wait in the port (or 5 s have passed).
    void Flood() {
        flooding_ = true;
        for (int waited = 0; sent_ == 0 && waited < 5000; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

  private:
    void Run(PtyPeer& device) {
        std::string heard;
        const std::string lineEnds(4096, '\r');
        while (!stop_) {
            const bool flooding = flooding_;
            pollfd port{device.MasterFd(), short(flooding ? POLLOUT : POLLIN), 0};
            if (poll(&port, 1, 20) <= 0) continue;
            if (flooding) {
                if (write(device.MasterFd(), lineEnds.data(), lineEnds.size()) < 0) return;
                ++sent_;
                continue;
            }
            char bytes[256];
            const ssize_t got = read(device.MasterFd(), bytes, sizeof bytes);
            if (got <= 0) return;
            heard.append(bytes, static_cast<std::size_t>(got));
            if (heard.ends_with("ver;")) {
                heard.clear();
                const std::string reply = "ver;SW 3.29, HW 1\r";
                if (write(device.MasterFd(), reply.data(), reply.size()) < 0) return;
            }
        }
    }

    std::atomic<bool> flooding_{false};
    std::atomic<bool> stop_{false};
    std::atomic<int> sent_{0};
    std::thread thread_;
};

}  // namespace

class WindowReportTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<QTemporaryDir> home_;
    std::unique_ptr<SimDevice> sim_;
    std::string before_;  // a time stamp from before the window opened

    QString ReportPath() const { return home_->filePath("Documents/saved report.txt"); }

    std::unique_ptr<MainWindow> Window() {
        before_ = UtcTimeStamp(std::chrono::system_clock::now());
        auto form = std::make_unique<MainWindow>(QStringList{});
        form->show();
        if (!QTest::qWaitForWindowExposed(form.get(), 10000)) return nullptr;
        return form;
    }

    // A simulated device and the window looking at it, offering the update.
    std::unique_ptr<MainWindow> ConnectedWindow(SimOptions options,
                                                const std::string& ttyName = {}) {
        sim_ = std::make_unique<SimDevice>(std::move(options));
        if (!sim_->Start() || (!ttyName.empty() && !sim_->SetTtyName(0, ttyName)) ||
            !sim_->WaitReady(0)) {
            qWarning("simulator: %s", sim_->Error().c_str());
            return nullptr;
        }
        qputenv("MERVIX_SYSROOT", QByteArray::fromStdString(sim_->Root()));
        auto form = Window();
        if (form && !QTest::qWaitFor([&] { return form->UpdateButton()->isEnabled(); }, 15000)) {
            qWarning("never offered: %s", qPrintable(form->StatusText()));
            return nullptr;
        }
        return form;
    }

    // What every report holds, whatever happened: the versions, the system,
    // the time, and nothing of the user or the machine.
    void CheckCommonFields(const std::string& report) {
        QVERIFY2(report.starts_with("MERVIX Updater report\n"), report.c_str());
        QCOMPARE(
            LineAfter(report, "Updater: "),
            std::string(MERVIX_PROJECT_VERSION ", carrying firmware v") + MERVIX_TEST_VERSION_TEXT);
        QCOMPARE(LineAfter(report, "System: "), SystemName());
        QVERIFY(!SystemName().empty());
        const std::string made = LineAfter(report, "Made: ");
        QVERIFY2(made >= before_ && made <= UtcTimeStamp(std::chrono::system_clock::now()),
                 made.c_str());
        char host[256] = {};
        gethostname(host, sizeof host - 1);
        if (std::string(host).size() >= 4) QVERIFY2(!Holds(report, host), host);
        QVERIFY(!Holds(report, home_->path().toStdString()));
        for (const char* name : {"USER", "LOGNAME"}) {
            const QByteArray user = qgetenv(name);
            if (user.size() >= 4) QVERIFY2(!Holds(report, user.toStdString()), name);
        }
    }

  private slots:
    void init() {
        home_ = std::make_unique<QTemporaryDir>();
        QVERIFY(home_->isValid());
        QVERIFY(QDir(home_->path()).mkdir("Documents"));
        qputenv("HOME", home_->path().toUtf8());
        qputenv("XDG_CONFIG_HOME", home_->filePath(".config").toUtf8());
    }

    void cleanup() {
        if (sim_) sim_->Stop();
        sim_.reset();
        qunsetenv("MERVIX_SYSROOT");
        home_.reset();
    }

    // The failure dialog offers the report beside OK; the save dialog
    // proposes the dated name in the documents folder.
    void failedUpdatesReportWhatHappened_data() {
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QStringList>("traced");
        QTest::addColumn<QString>("lastCheck");
        QTest::newRow("erase refused")
            << QStringList{"ack-x=wrong"} << "erase-not-acknowledged"
            << QStringList{"-> \"rst boot 3000;\"", "== erasing", "-> \"X00002000#\""}
            << "bootloader (MERVIX bootloader on /dev/ttyACM0 - firmware missing)";
        QTest::newRow("device does not come back")
            << QStringList{"no-app-return"} << "not-returned"
            << QStringList{"== restarting", "== end: complete", "== end: not-returned"}
            << "not-detected (MERVIX not detected)";
    }

    void failedUpdatesReportWhatHappened() {
        QFETCH(QStringList, faults);
        QFETCH(QString, end);
        QFETCH(QStringList, traced);
        QFETCH(QString, lastCheck);
        SimOptions options;
        for (const QString& fault : faults) options.faults.push_back(fault.toStdString());
        const auto form = ConnectedWindow(options);
        QVERIFY(form);
        ModalDriver driver(*form, ReportPath());

        form->UpdateButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(driver.saveDialogs == 1, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(ReportPath()), 5000);

        QCOMPARE(driver.messages.size(), 1u);
        const SeenMessage& failure = driver.messages.front();
        QVERIFY(failure.reportOffered);
        // Beside OK, at its size, 6 apart.
        QCOMPARE(failure.report.size(), failure.ok.size());
        QCOMPARE(failure.report.top(), failure.ok.top());
        QCOMPARE(failure.report.right() + 1 + 6, failure.ok.left());
        QVERIFY2(QRegularExpression("^" + QRegularExpression::escape(home_->path()) +
                                    "/Documents/mervix-report-\\d{4}-\\d\\d-\\d\\d-\\d{6}\\.txt$")
                     .match(driver.proposed)
                     .hasMatch(),
                 qPrintable(driver.proposed));

        const std::string report = ReadFile(ReportPath());
        CheckCommonFields(report);
        QCOMPARE(LineAfter(report, "End: "), end.toStdString());
        // The message the dialog showed, as it showed it.
        QVERIFY2(Holds(report, "\n  " + failure.text.toStdString() + "\n"), report.c_str());
        QVERIFY(LineAfter(report, "Phases: ").starts_with("restarting-into-bootloader, "));
        for (const QString& piece : traced)
            QVERIFY2(Holds(report, piece.toStdString()), qPrintable(piece));
        const std::string state = LineAfter(report, "Last check: ");
        QVERIFY2(state == lastCheck.toStdString(), state.c_str());
        if (end == "erase-not-acknowledged") {
            QVERIFY2(Holds(report, "\n  1-1.1     bootloader  /dev/ttyACM0  -      -\n"),
                     report.c_str());
        } else {
            QVERIFY(Holds(report, "\nDevices: none listed at the last check\n"));
        }
    }

    // After a good update, from the status bar's menu: the device back with
    // the version written, under a tty name that would rewrite a terminal.
    void successfulUpdateReportedFromTheStatusBarWithItsTtyNameEscaped() {
        const std::string hostile = "ttyACM<b>\x1b[2J\rEnd: fake\n\xff";
        const std::string shown = "/dev/ttyACM<b>\\x1b[2J\\rEnd: fake\\n\\xff";
        const auto form = ConnectedWindow(SimOptions{}, hostile);
        QVERIFY(form);
        form->UpdateButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!form->Updating(), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(form->PhaseLabel()->text().startsWith("Updated to"), 20000);

        ModalDriver driver(*form, ReportPath());
        PickReportFromStatusBarMenu(form->StatusBar());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(ReportPath()), 10000);
        QVERIFY(driver.messages.empty());

        const std::string report = ReadFile(ReportPath());
        CheckCommonFields(report);
        for (const char control : {'\x1b', '\r', '\xff'})
            QVERIFY2(!Holds(report, std::string(1, control)), report.c_str());
        QVERIFY2(!Holds(report, "\nEnd: fake"), report.c_str());
        const std::string version = "v" MERVIX_TEST_VERSION_TEXT;
        QVERIFY2(
            Holds(report, "\n  1-1.1     application  " + shown + "  MERVIX-3G  " + version + "\n"),
            report.c_str());
        QCOMPARE(LineAfter(report, "Last check: "),
                 "connected (MERVIX-3G " + version + " on " + shown + " - connected)");
        QCOMPARE(LineAfter(report, "End: "), std::string("updated"));
        for (const char* piece : {"== writing", "== verifying", "== restarting", "== end: complete",
                                  "-> \"ver;\"", "== end: updated"})
            QVERIFY2(Holds(report, piece), piece);
    }

    // Two devices are shown as rows, which cover the window's status bar;
    // the rows' own status bar offers the report, which shows both rows.
    void reportWithSeveralDevicesListsEach() {
        SimOptions options;
        options.devices = 2;
        sim_ = std::make_unique<SimDevice>(options);
        QVERIFY2(sim_->Start() && sim_->WaitReady(1), sim_->Error().c_str());
        qputenv("MERVIX_SYSROOT", QByteArray::fromStdString(sim_->Root()));
        const auto form = Window();
        QVERIFY(form);
        QTRY_VERIFY_WITH_TIMEOUT(form->RowsPanel()->isVisible(), 15000);
        const auto known = [&form](const char* usbPort) {
            const DeviceRowView* row = form->RowsPanel()->View().Row(usbPort);
            return row && !row->version.empty();
        };
        QTRY_VERIFY_WITH_TIMEOUT(known("1-1.1") && known("1-1.2"), 15000);

        ModalDriver driver(*form, ReportPath());
        PickReportFromStatusBarMenu(form->RowsPanel()->StatusBar());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(ReportPath()), 10000);
        const std::string report = ReadFile(ReportPath());
        CheckCommonFields(report);
        // The rows' threads check the devices; the window's own may not have.
        QCOMPARE(LineAfter(report, "Devices in the window's rows ("),
                 form->RowsPanel()->View().status + "):");
        for (const char* usbPort : {"1-1.1", "1-1.2"}) {
            const DeviceRowView& row = *form->RowsPanel()->View().Row(usbPort);
            QVERIFY2(Holds(report, "\n  " + std::string(usbPort) + "     MERVIX-3G  3.30     " +
                                       row.state + "  " + row.detail + "\n"),
                     report.c_str());
        }
        QCOMPARE(LineAfter(report, "Last update: "),
                 std::string("none since the window was opened"));
    }

    // A device that floods its port while the update drains it: the
    // window keeps the start and the latest lines within the record's bound,
    // and its report says how many it left out.
    void floodingDeviceLeavesABoundedReport() {
        SysfsTree tree;
        PtyPeer device;
        const SysfsTree::UsbDevice usb;
        tree.AddUsbSerialDevice(usb, "ttyACM0");
        tree.MakeSymlink("dev/ttyACM0", device.SlavePath());
        qputenv("MERVIX_SYSROOT", QByteArray::fromStdString(tree.Root()));

        FloodingFirmware firmware(device);
        const auto form = Window();
        QVERIFY(form);
        QVERIFY(QTest::qWaitFor([&] { return form->UpdateButton()->isEnabled(); }, 15000));
        // The next check is a second away; the update comes first.
        firmware.Flood();
        ModalDriver driver(*form, ReportPath());
        form->UpdateButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(driver.saveDialogs == 1, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(ReportPath()), 5000);

        const std::string report = ReadFile(ReportPath());
        CheckCommonFields(report);
        const std::size_t traceStart = report.find("\nExchanges with the device:\n");
        QVERIFY(traceStart != std::string::npos);
        std::size_t lines = 0;
        std::size_t kept = 0;
        std::istringstream trace(report.substr(traceStart + 1));
        std::string line;
        std::getline(trace, line);
        while (std::getline(trace, line)) {
            ++lines;
            kept += line.size() - 2 + LastUpdateRecord::kLineOverheadBytes;
        }
        QVERIFY2(QRegularExpression("\n  … \\d+ lines left out …\n")
                     .match(QString::fromStdString(report))
                     .hasMatch(),
                 report.substr(0, 2000).c_str());
        // Within the record's bound, give or take the line that counts the
        // left-out ones; and far from empty, so the flood did reach it.
        QVERIFY2(kept <= LastUpdateRecord::kBoundBytes + 100, qPrintable(QString::number(kept)));
        QVERIFY2(kept >= LastUpdateRecord::kBoundBytes / 2, qPrintable(QString::number(kept)));
        QVERIFY(Holds(report, "] == restarting-into-bootloader\n"));
        QVERIFY(Holds(report, "<- \"\\r\""));
        QVERIFY(lines > 1000);
        qInfo("flood: %zu trace lines kept, %zu bytes counted against the bound of %zu; %s", lines,
              kept, LastUpdateRecord::kBoundBytes,
              qPrintable(QRegularExpression("\\d+ lines left out")
                             .match(QString::fromStdString(report))
                             .captured()));
    }

    // A report that cannot be written says where and why, in a dialog of
    // its own; the window goes on as before.
    void reportThatCannotBeWrittenSaysWhy() {
        qputenv("MERVIX_SYSROOT", home_->filePath("no-system").toUtf8());
        const auto form = Window();
        QVERIFY(form);
        const QString unwritable = home_->filePath("gone/report.txt");
        ModalDriver driver(*form, unwritable);
        PickReportFromStatusBarMenu(form->StatusBar());
        QTRY_VERIFY_WITH_TIMEOUT(driver.messages.size() == 1, 10000);
        QCOMPARE(driver.saveDialogs, 1);
        QCOMPARE(driver.messages.front().text,
                 "The report could not be saved to " + unwritable + ": No such file or directory.");
        QVERIFY(!driver.messages.front().reportOffered);
        QVERIFY(!QFile::exists(unwritable));
    }
};

QTEST_MAIN(WindowReportTest)
#include "WindowReportTest.moc"
