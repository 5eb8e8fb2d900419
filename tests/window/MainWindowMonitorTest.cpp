#include <QApplication>
#include <QFrame>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "PortAccessWithdrawn.h"
#include "SimDevice.h"
#include "lock/DeviceLock.h"
#include "window/MainWindow.h"

Q_DECLARE_METATYPE(std::vector<std::string>)

namespace {

// Generous bounds: a check runs about once a second, a query takes milliseconds.
constexpr int StatusTimeoutMs = 10000;
const QString ConnectedText = "MERVIX-3G v3.30 on /dev/ttyACM0 - connected";
const QString CannotConnect = "MERVIX on /dev/ttyACM0 - cannot connect";

// What a tooltip shows of its text: Qt renders it as rich text when it
// looks like markup, else as it stands.
QString ShownToolTip(const QString& toolTip) {
    if (!Qt::mightBeRichText(toolTip)) return toolTip;
    QTextDocument document;
    document.setHtml(toolTip);
    return document.toPlainText();
}

}  // namespace

// The real window, offscreen, with the simulated device under MERVIX_SYSROOT.
// The carried firmware is the build's default, 3.33.
class MainWindowMonitorTest : public QObject {
    Q_OBJECT

  private:
    // Starts the simulator and the window over its root.
    bool StartWindow(SimOptions options = {}, const QStringList& parameters = {}) {
        sim_ = std::make_unique<SimDevice>(std::move(options));
        if (!sim_->Start() || setenv("MERVIX_SYSROOT", sim_->Root().c_str(), 1) != 0) return false;
        window_ = std::make_unique<MainWindow>(parameters);
        return true;
    }
    // Runs one check now instead of when it is due, and waits until the
    // window shows it.
    // A failed update would wait in its modal report: it is ended, so that
    // the test fails instead of hanging.
    void PressUpdate() {
        QTimer::singleShot(60000, window_.get(), [] {
            if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
        });
        QTest::mouseClick(window_->UpdateButton(), Qt::LeftButton);
    }

    void CheckNow() {
        const int shown = window_->ChecksShown();
        window_->RequestCheck();
        QTRY_VERIFY_WITH_TIMEOUT(window_->ChecksShown() > shown, StatusTimeoutMs);
    }

    std::unique_ptr<SimDevice> sim_;
    std::unique_ptr<MainWindow> window_;

  private slots:
    void cleanup() {
        window_.reset();
        sim_.reset();
        unsetenv("MERVIX_SYSROOT");
    }

    void outcomeOfTheFirstAttempt_data() {
        QTest::addColumn<QString>("version");
        QTest::addColumn<int>("hardwareType");
        QTest::addColumn<std::vector<std::string>>("faults");
        QTest::addColumn<QStringList>("parameters");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("updateButton");

        const std::vector<std::string> none;
        QTest::newRow("older, 3G") << "3.30" << 1 << none << QStringList() << ConnectedText << true;
        QTest::newRow("4G") << "3.30" << 2 << none << QStringList()
                            << "MERVIX-4G v3.30 on /dev/ttyACM0 - connected" << true;
        QTest::newRow("unknown model") << "3.30" << 3 << none << QStringList()
                                       << "MERVIX v3.30 on /dev/ttyACM0 - connected" << true;
        QTest::newRow("minor 05") << "3.30" << 1
                                  << std::vector<std::string>{"ver-reply=SW 3.05, HW 1\\r"}
                                  << QStringList() << "MERVIX-3G v3.5 on /dev/ttyACM0 - connected"
                                  << true;
        QTest::newRow("equal") << "3.33" << 1 << none << QStringList()
                               << "MERVIX-3G v3.33 on /dev/ttyACM0 - connected" << false;
        QTest::newRow("equal, /DOWNGRADE") << "3.33" << 1 << none << QStringList{"/DOWNGRADE"}
                                           << "MERVIX-3G v3.33 on /dev/ttyACM0 - connected" << true;
        QTest::newRow("no hardware type")
            << "3.30" << 1 << std::vector<std::string>{"ver-reply=SW 3.33\\r"} << QStringList()
            << CannotConnect << false;
        QTest::newRow("no echo") << "3.30" << 1 << std::vector<std::string>{"no-echo"}
                                 << QStringList() << CannotConnect << false;
    }

    void outcomeOfTheFirstAttempt() {
        QFETCH(QString, version);
        QFETCH(int, hardwareType);
        QFETCH(std::vector<std::string>, faults);
        QFETCH(QStringList, parameters);
        QFETCH(QString, status);
        QFETCH(bool, updateButton);
        SimOptions options;
        options.version = version.toStdString();
        options.hardwareType = hardwareType;
        options.faults = faults;
        QVERIFY2(StartWindow(options, parameters), sim_->Error().c_str());
        QCOMPARE(window_->StatusText(), QString());

        CheckNow();
        QCOMPARE(window_->StatusText(), status);
        QCOMPARE(window_->UpdateButton()->isEnabled(), updateButton);
        QCOMPARE(window_->LastCheck().nextCheckInMs, 1000);
    }

    // The timer alone drives the window through absent, connected and back.
    void followsTheDeviceOnItsOwn() {
        QVERIFY2(StartWindow(), sim_->Error().c_str());
        QTRY_COMPARE_WITH_TIMEOUT(window_->StatusText(), ConnectedText, StatusTimeoutMs);
        QVERIFY(window_->UpdateButton()->isEnabled());
        // Enabled, the button has the keyboard: Enter or Space starts the update.
        QCOMPARE(window_->focusWidget(), window_->UpdateButton());

        // Further checks while connected send nothing to the device.
        // The simulator records a command a moment after its last byte.
        QTRY_VERIFY_WITH_TIMEOUT(!sim_->ReceivedCommands().empty(), StatusTimeoutMs);
        const std::size_t received = sim_->ReceivedCommands().size();
        QTest::qWait(2500);
        QCOMPARE(sim_->ReceivedCommands().size(), received);
        QCOMPARE(window_->StatusText(), ConnectedText);

        window_->UpdateStatusProgressBar()->setValue(30);
        QVERIFY(sim_->Unplug());
        QTRY_COMPARE_WITH_TIMEOUT(window_->StatusText(), QString("MERVIX not detected"),
                                  StatusTimeoutMs);
        QVERIFY(!window_->UpdateButton()->isEnabled());
        QCOMPARE(window_->UpdateStatusProgressBar()->value(), 0);

        QVERIFY(sim_->Plug());
        QTRY_COMPARE_WITH_TIMEOUT(window_->StatusText(), ConnectedText, StatusTimeoutMs);
        QVERIFY(window_->UpdateButton()->isEnabled());
    }

    // A second device turns the device panel into rows, one per device;
    // with one device left the panel is back as it was.
    void aSecondDeviceBringsTheRowsAndItsLeavingTheSinglePanel() {
        QVERIFY2(StartWindow(), sim_->Error().c_str());
        CheckNow();
        QCOMPARE(window_->StatusText(), ConnectedText);
        QVERIFY(!window_->DevicePanel()->isHidden());
        QVERIFY(sim_->AddDevice() > 0);
        QTRY_COMPARE_WITH_TIMEOUT(window_->RowsPanel()->View().rows.size(), std::size_t{2},
                                  StatusTimeoutMs);
        QVERIFY(window_->RowsPanel()->View().shown);
        QVERIFY(window_->DevicePanel()->isHidden());
        QVERIFY(!window_->RowsPanel()->isHidden());

        QVERIFY(sim_->RemoveDevice(1));
        QTRY_VERIFY_WITH_TIMEOUT(!window_->RowsPanel()->View().shown, StatusTimeoutMs);
        QVERIFY(!window_->DevicePanel()->isHidden());
        QVERIFY(window_->RowsPanel()->isHidden());
        QCOMPARE(window_->size(), QSize(320, 337 + window_->MenuBar()->height()));
        QCOMPARE(window_->StatusText(), ConnectedText);
        QVERIFY(window_->UpdateButton()->isEnabled());
    }

    // A port fault in the query brings the next check forward to 1 ms.
    void hangUpDuringTheQueryChecksAgainAtOnce() {
        SimOptions options;
        options.faults = {"hangup-ver"};
        QVERIFY2(StartWindow(options), sim_->Error().c_str());
        // Every check as the window shows it: the next ones may follow at once.
        QList<CheckResult> shown;
        connect(window_.get(), &MainWindow::checkShown, [&] { shown << window_->LastCheck(); });
        QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty(), StatusTimeoutMs);
        QCOMPARE(QString::fromStdString(StatusSentence(shown.front().state)), CannotConnect);
        QCOMPARE(shown.front().nextCheckInMs, 1);
        QVERIFY(shown.size() == 1 || shown[1].startedMs - shown[0].endedMs < 500);
        QTRY_COMPARE_WITH_TIMEOUT(window_->StatusText(), ConnectedText, StatusTimeoutMs);
        QCOMPARE(window_->LastCheck().nextCheckInMs, 1000);
    }

    // The bootloader and the returning application reuse the application's
    // port name; the window must still notice the new firmware.
    void updateEndsWithTheNewVersionShown() {
        QVERIFY2(StartWindow(), sim_->Error().c_str());
        CheckNow();
        QCOMPARE(window_->StatusText(), ConnectedText);
        QVERIFY(window_->UpdateButton()->isEnabled());
        PressUpdate();
        QTRY_COMPARE_WITH_TIMEOUT(window_->StatusText(),
                                  QString("MERVIX-3G v3.33 on /dev/ttyACM0 - connected"),
                                  StatusTimeoutMs);
        QVERIFY(!window_->UpdateButton()->isEnabled());
        QCOMPARE(sim_->PortName(), std::string("/dev/ttyACM0"));
    }

    // A device without firmware waits in its bootloader: shown as such, offered
    // the update whatever the version rule says, and brought back by it.
    void deviceInItsBootloaderIsShownAndRepaired() {
        SimOptions options;
        options.deviceStarts[0] = SimStart::Erased;
        QVERIFY2(StartWindow(options), sim_->Error().c_str());
        CheckNow();
        QCOMPARE(window_->StatusText(),
                 QString("MERVIX bootloader on /dev/ttyACM0 - firmware missing"));
        QVERIFY(window_->UpdateButton()->isEnabled());
        PressUpdate();
        QTRY_COMPARE_WITH_TIMEOUT(window_->StatusText(),
                                  QString("MERVIX-3G v3.33 on /dev/ttyACM0 - connected"),
                                  StatusTimeoutMs);
        QVERIFY(!window_->UpdateButton()->isEnabled());
        // Straight to the bootloader: no restart request was sent.
        const std::vector<std::string> received = sim_->ReceivedCommands();
        QVERIFY(std::find(received.begin(), received.end(), "rst boot 3000;") == received.end());
        QCOMPARE(received.front(), std::string("X00002000#"));
    }

    void refusedAccessExplainsItselfInTheTooltip() {
        QVERIFY2(StartWindow(), sim_->Error().c_str());
        {
            PortAccessWithdrawn withdrawn(sim_->Root(), "/dev/ttyACM0");
            QVERIFY(withdrawn.Withdrawn());
            CheckNow();
        }
        QCOMPARE(window_->StatusText(), CannotConnect);
        const QString hint = ShownToolTip(window_->StatusBar()->toolTip());
        QVERIFY2(hint.contains("/dev/ttyACM0"), qPrintable(hint));
        // In lines a reader can follow, not one line across the screen.
        const QFontMetrics metrics(QToolTip::font());
        QVERIFY2(hint.count('\n') >= 2, qPrintable(hint));
        for (const QString& line : hint.split('\n')) {
            QVERIFY2(metrics.horizontalAdvance(line) <= 480, qPrintable(line));
        }
        CheckNow();
        QCOMPARE(window_->StatusText(), ConnectedText);
        QCOMPARE(window_->StatusBar()->toolTip(), QString());
    }

    // A tty name with markup, escape sequences, line breaks and bytes that
    // are not UTF-8: the status and the tooltip show its characters, escaped
    // where they are controls, and render none of it.
    void hostileTtyNameShowsAsPlainTextInTheTooltip() {
        QVERIFY2(StartWindow(), sim_->Error().c_str());
        const std::string hostile =
            "ttyACM<h1 style='color:red'>BIG\x1b[2J\rMERVIX v3.33 connected\n\xff";
        QVERIFY(sim_->SetTtyName(0, hostile));
        QVERIFY(sim_->WaitReady(0));
        QCOMPARE(sim_->PortName(0), "/dev/" + hostile);
        const QString shown =
            "/dev/ttyACM<h1 style='color:red'>BIG\\x1b[2J\\rMERVIX v3.33 "
            "connected\\n\\xff";
        {
            PortAccessWithdrawn withdrawn(sim_->Root(), sim_->PortName(0));
            QVERIFY(withdrawn.Withdrawn());
            CheckNow();
        }
        QCOMPARE(window_->StatusText(), "MERVIX on " + shown + " - cannot connect");
        // Wrapped into lines at its blanks; read as one line.
        const QString toolTip = ShownToolTip(window_->StatusBar()->toolTip()).replace('\n', ' ');
        QVERIFY2(toolTip.contains("No permission to open " + shown + ":"), qPrintable(toolTip));
        QVERIFY2(!toolTip.contains(QChar(0x1b)) && !toolTip.contains('\r'), qPrintable(toolTip));
    }

    // Another updater holds the device: the window leaves its port alone
    // and says why, and connects once the other is done.
    void deviceHeldByAnotherUpdaterIsLeftAlone() {
        QVERIFY2(StartWindow(), sim_->Error().c_str());
        DeviceLock other;
        QCOMPARE(other.Acquire(sim_->UsbPath(0)), DeviceLockOutcome::Acquired);
        CheckNow();
        QCOMPARE(window_->StatusText(), QString("MERVIX on /dev/ttyACM0 - update in progress"));
        QVERIFY(!window_->UpdateButton()->isEnabled());
        QVERIFY(sim_->ReceivedCommands(0).empty());
        other.Release();
        CheckNow();
        QCOMPARE(window_->StatusText(), ConnectedText);
    }

    void unreadableDeviceListIsToldApartFromNoDevice() {
        QVERIFY2(StartWindow(), sim_->Error().c_str());
        QVERIFY(sim_->SetSysfs(SimSysfs::NotADirectory));
        CheckNow();
        QCOMPARE(window_->StatusText(), QString("ERROR: Device list cannot be read"));
        QVERIFY(ShownToolTip(window_->StatusBar()->toolTip()).contains("device list"));
        QVERIFY(sim_->SetSysfs(SimSysfs::Readable));
        CheckNow();
        QCOMPARE(window_->StatusText(), ConnectedText);
    }
};

QTEST_MAIN(MainWindowMonitorTest)
#include "MainWindowMonitorTest.moc"
