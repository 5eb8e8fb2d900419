// The update from the real window (offscreen) against the simulated device:
// the click, what the window shows meanwhile (also to assistive technology),
// the dialogs of the failed ends, the replug of a bootloader that answers
// nothing, and the window's state afterwards.
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ExpectedWire.h"
#include "InterruptedBlock.h"
#include "SimDevice.h"
#include "bootloader/BootloaderCommands.h"
#include "bootloader/Crc16.h"
#include "bootloader/FirmwareImage.h"
#include "window/MainWindow.h"
#include "window/dialog/MessageDialog.h"

namespace {

// What a message dialog showed before the test pressed its first button.
struct SeenDialog {
    bool shown = false;
    QString caption;
    QString message;
    QString button;
    bool errorPicture = false;
    bool updatingVisible = true;
    bool updateButtonEnabled = true;
};

// Watches for the message dialog, notes what it shows and presses OK.
class DialogWatcher {
  public:
    explicit DialogWatcher(MainWindow& form) {
        poll_.setInterval(5);
        QObject::connect(&poll_, &QTimer::timeout, [this, &form] {
            auto* dialog = qobject_cast<MessageDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr || !dialog->isVisible()) return;
            seen.shown = true;
            seen.caption = dialog->windowTitle();
            seen.message = dialog->MessageView->toPlainText();
            seen.button = dialog->OkButton->text();
            seen.errorPicture = dialog->ErrorImage->isVisible();
            seen.updatingVisible = form.UpdatingLabel()->isVisible();
            seen.updateButtonEnabled = form.UpdateButton()->isEnabled();
            dialog->OkButton->click();
        });
        poll_.start();
    }

    SeenDialog seen;

  private:
    QTimer poll_;
};

// Notes the progress bar's value each time it paints while visible.
class ProgressPaints : public QObject {
  public:
    explicit ProgressPaints(MainWindow& form) : window_(form) {
        form.UpdateStatusProgressBar()->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && window_.UpdateStatusProgressBar()->isVisible()) {
            values.push_back(window_.UpdateStatusProgressBar()->value());
            labelShown.push_back(window_.UpdatingLabel()->isVisible());
        }
        return false;
    }

    std::vector<int> values;
    std::vector<bool> labelShown;

  private:
    MainWindow& window_;
};

// The status, the phase line and the warning as an accessibility client
// reads them through their accessibility interfaces, beside what the
// labels show.
struct AccessibleReading {
    QString status, phaseLine, warning;
    bool warningInvisible = true;
    QString shownStatus, shownPhaseLine, shownWarning;
    bool warningShown = false;

    bool operator==(const AccessibleReading&) const = default;
};

QString AccessibleName(QWidget* part) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(part);
    return accessible ? accessible->text(QAccessible::Name) : QString("(no interface)");
}

// Reads the window as an accessibility client would, each time it has taken
// in one of the device thread's facts (each comes as one queued call to the
// window: the reading is taken as the next arrives), and keeps every change.
class AccessibleReader : public QObject {
  public:
    AccessibleReader(MainWindow& form, QLabel* status) : form_(form), status_(status) {
        qApp->installEventFilter(this);
    }
    ~AccessibleReader() override { qApp->removeEventFilter(this); }

    void Read() {
        QLabel* warning = form_.UpdatingLabel();
        QAccessibleInterface* warningAccessible = QAccessible::queryAccessibleInterface(warning);
        const AccessibleReading reading{
            AccessibleName(status_),
            AccessibleName(form_.PhaseLabel()),
            AccessibleName(warning),
            warningAccessible == nullptr || warningAccessible->state().invisible,
            status_->text(),
            form_.PhaseLabel()->text(),
            warning->text(),
            warning->isVisible()};
        if (readings.empty() || !(readings.back() == reading)) readings.push_back(reading);
    }

    std::vector<AccessibleReading> readings;

  protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (receiver == &form_ && event->type() == QEvent::MetaCall) Read();
        return false;
    }

  private:
    MainWindow& form_;
    QLabel* status_;
};

QLabel* StatusPanel(MainWindow& form) {
    const auto panels = form.StatusBar()->findChildren<QLabel*>();
    return panels.size() == 1 ? panels.front() : nullptr;
}

std::vector<std::uint8_t> CarriedImageBytes() {
    const std::optional<FirmwareImage> carried = FirmwareImage::LoadEmbedded();
    if (!carried) return {};
    return {carried->Bytes().begin(), carried->Bytes().end()};
}

QString CarriedVersionText() {
    return QString("v%1.%2").arg(MERVIX_TEST_MAJOR).arg(MERVIX_TEST_MINOR);
}

}  // namespace

class WindowUpdateTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<SimDevice> sim_;

    // A simulated device and a shown window looking at it, connected and
    // offering the update; prepare acts on the device before the window
    // opens.
    std::unique_ptr<MainWindow> ConnectedWindow(
        const SimOptions& options, const std::function<void(SimDevice&)>& prepare = {}) {
        sim_ = std::make_unique<SimDevice>(options);
        if (!sim_->Start()) {
            qWarning("simulator: %s", sim_->Error().c_str());
            return nullptr;
        }
        qputenv("MERVIX_SYSROOT", QByteArray::fromStdString(sim_->Root()));
        if (prepare) {
            prepare(*sim_);
            if (QTest::currentTestFailed()) return nullptr;
        }
        auto form = std::make_unique<MainWindow>(QStringList{});
        form->show();
        if (!QTest::qWaitForWindowExposed(form.get(), 10000)) return nullptr;
        if (!QTest::qWaitFor([&] { return form->UpdateButton()->isEnabled(); }, 15000)) {
            qWarning("never offered: %s", qPrintable(form->StatusText()));
            return nullptr;
        }
        return form;
    }

  private slots:
    void cleanup() {
        if (sim_) sim_->Stop();
        sim_.reset();
        qunsetenv("MERVIX_SYSROOT");
    }

    void CompleteUpdateLeavesTheCarriedImageInFlashAndShowsTheNewVersion() {
        const std::optional<FirmwareImage> carried = FirmwareImage::LoadEmbedded();
        QVERIFY(carried);
        const std::vector<std::uint8_t> image(carried->Bytes().begin(), carried->Bytes().end());
        const auto form = ConnectedWindow(SimOptions{});
        QVERIFY(form);
        QVERIFY(form->StatusText().contains("v3.30"));
        ProgressPaints paints(*form);
        DialogWatcher dialogs(*form);

        form->UpdateButton()->click();
        QVERIFY(form->Updating());
        QVERIFY(!form->UpdateButton()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!form->Updating(), 60000);

        QVERIFY(!dialogs.seen.shown);
        QVERIFY(!form->UpdatingLabel()->isVisible());
        QVERIFY(!form->UpdateStatusProgressBar()->isVisible());
        // The bar advanced block by block to the whole image, label showing.
        QVERIFY(paints.values.size() >= 2);
        QCOMPARE(paints.values.front(), 0);
        QCOMPARE(paints.values.back(), 100);
        QVERIFY(std::is_sorted(paints.values.begin(), paints.values.end()));
        for (bool shown : paints.labelShown) QVERIFY(shown);

        const std::string version =
            std::to_string(MERVIX_TEST_MAJOR) + "." + std::to_string(MERVIX_TEST_MINOR);
        QTRY_VERIFY_WITH_TIMEOUT(form->StatusText().contains(QString::fromStdString("v" + version)),
                                 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!form->UpdateButton()->isEnabled(), 5000);

        // Wire traffic as the protocol lays it down, and the checksum the
        // device computed on its own agrees with ours.
        // The window's own checks may send "ver;" around the update.
        std::vector<std::string> received;
        bool restarted = false;
        for (const SimRecordEntry& entry : sim_->Record()) {
            if (entry.device != 0 || entry.direction != "rx" || entry.text == "ver;") continue;
            if (restarted)
                received.push_back(entry.isData ? DataMarker(entry.byteCount) : entry.text);
            restarted = restarted || entry.text == "rst boot 3000;";
        }
        QCOMPARE(received, ExpectedTraffic(image.size()));
        char crcText[16];
        std::snprintf(crcText, sizeof crcText, "Z%08X#\n\r",
                      Crc16(image.data(), static_cast<std::int32_t>(image.size())));
        bool crcSeen = false;
        for (const SimRecordEntry& entry : sim_->Record()) {
            if (entry.direction == "tx" && !entry.text.empty() && entry.text[0] == 'Z') {
                QCOMPARE(QString::fromStdString(entry.text), QString(crcText));
                crcSeen = true;
            }
        }
        QVERIFY(crcSeen);
        const std::vector<std::uint8_t> flash = sim_->Flash();
        QVERIFY(flash.size() >= 0x2000 + image.size());
        QVERIFY(std::equal(image.begin(), image.end(), flash.begin() + 0x2000));
    }

    void RefusedRestartShowsTheBootloaderDialog() {
        SimOptions options;
        options.faults = {"rst-refused"};
        const auto form = ConnectedWindow(options);
        QVERIFY(form);
        DialogWatcher dialogs(*form);

        form->UpdateButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(dialogs.seen.shown, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!form->Updating(), 10000);

        QVERIFY(dialogs.seen.shown);
        QCOMPARE(dialogs.seen.caption, QString("Error"));
        QCOMPARE(dialogs.seen.message, QString("Error entering bootloader to upgrade firmware!"));
        QCOMPARE(dialogs.seen.button, QString("OK"));
        QVERIFY(dialogs.seen.errorPicture);
        QVERIFY(!dialogs.seen.updatingVisible);
        QVERIFY(!dialogs.seen.updateButtonEnabled);
        QVERIFY(form->UpdateButton()->isEnabled());
        QVERIFY(!form->UpdatingLabel()->isVisible());
    }

    void UnacknowledgedBlockNamesTheBlockAndLeavesTheWindowUsable() {
        SimOptions options;
        options.faults = {"ack-ycopy=missing@3"};
        const auto form = ConnectedWindow(options);
        QVERIFY(form);
        DialogWatcher dialogs(*form);

        form->UpdateButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(dialogs.seen.shown, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!form->Updating(), 10000);

        QCOMPARE(dialogs.seen.caption, QString("Error"));
        QVERIFY2(dialogs.seen.message.contains("block 4 of "), qPrintable(dialogs.seen.message));
        QCOMPARE(dialogs.seen.button, QString("OK"));
        QVERIFY(dialogs.seen.errorPicture);
        QVERIFY(!dialogs.seen.updatingVisible);
        QVERIFY(!dialogs.seen.updateButtonEnabled);
        QVERIFY(!form->UpdateStatusProgressBar()->isVisible());
        // The window is usable again: the button follows what the checks find
        // of the device, which was told to restart.
        const DeviceState& state = form->LastCheck().state;
        QCOMPARE(form->UpdateButton()->isEnabled(), state.updateOffered);
    }

    // While the firmware is written the window refuses to close and says why;
    // once the update has ended it closes as usual.
    void CloseIsRefusedDuringAnUpdateAndAcceptedAfter() {
        const auto form = ConnectedWindow(SimOptions{});
        QVERIFY(form);
        DialogWatcher dialogs(*form);
        form->UpdateButton()->click();
        QVERIFY(form->Updating());

        QVERIFY(!form->close());
        QVERIFY(form->isVisible());
        QVERIFY(dialogs.seen.shown);
        QVERIFY2(dialogs.seen.message.contains("without working firmware"),
                 qPrintable(dialogs.seen.message));
        QTRY_VERIFY_WITH_TIMEOUT(!form->Updating(), 60000);

        QVERIFY(form->close());
        QVERIFY(!form->isVisible());
    }

    // After the device comes back with the carried version the window says
    // so plainly, until the state changes.
    void SuccessLineAfterTheConfirmedReturnUntilTheNextChange() {
        const auto form = ConnectedWindow(SimOptions{});
        QVERIFY(form);
        form->UpdateButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!form->Updating(), 60000);
        const QString updated =
            QString("Updated to v%1.%2").arg(MERVIX_TEST_MAJOR).arg(MERVIX_TEST_MINOR);
        QTRY_COMPARE_WITH_TIMEOUT(form->PhaseLabel()->text(), updated, 20000);
        QVERIFY(form->StatusText().contains("connected"));
        // Further checks of the same device keep it.
        const int shown = form->ChecksShown();
        QTRY_VERIFY_WITH_TIMEOUT(form->ChecksShown() >= shown + 2, 10000);
        QCOMPARE(form->PhaseLabel()->text(), updated);

        QVERIFY(sim_->Unplug());
        QTRY_COMPARE_WITH_TIMEOUT(form->StatusText(), QString("MERVIX not detected"), 10000);
        QCOMPARE(form->PhaseLabel()->text(), QString());
    }

    // Throughout an update, assistive technology reads the status, the phase
    // line and the warning as the texts shown: the warning while it shows,
    // and nothing from it while hidden.
    void AssistiveTechnologyReadsStatusPhaseLineAndWarningAsShown() {
        const auto form = ConnectedWindow(SimOptions{});
        QVERIFY(form);
        QLabel* status = StatusPanel(*form);
        QVERIFY(status);
        AccessibleReader reader(*form, status);
        reader.Read();

        form->UpdateButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!form->Updating(), 60000);
        const QString updated = "Updated to " + CarriedVersionText();
        QTRY_COMPARE_WITH_TIMEOUT(form->PhaseLabel()->text(), updated, 20000);
        reader.Read();

        const QString warning("UPDATING FIRMWARE - DO NOT POWER DOWN");
        QStringList phaseLines;
        int warningReadings = 0;
        for (const AccessibleReading& r : reader.readings) {
            QCOMPARE(r.status, r.shownStatus);
            QCOMPARE(r.phaseLine, r.shownPhaseLine);
            QCOMPARE(r.warningInvisible, !r.warningShown);
            QCOMPARE(r.warning, r.warningShown ? warning : QString());
            QCOMPARE(r.warning, r.shownWarning);
            if (r.warningShown) ++warningReadings;
            if (phaseLines.isEmpty() || phaseLines.back() != r.phaseLine) phaseLines << r.phaseLine;
        }
        QVERIFY(warningReadings > 0);
        QVERIFY(reader.readings.front().status.contains(" - connected"));
        QVERIFY2(reader.readings.back().status.contains(CarriedVersionText()),
                 qPrintable(reader.readings.back().status));

        QStringList expected{QString(),
                             "Asking the device to restart into its bootloader…",
                             "Waiting for the device's bootloader…",
                             "Opening the device's bootloader…",
                             "Erasing the device's firmware…",
                             "Writing…"};
        const std::size_t blocks = (CarriedImageBytes().size() + BlockSize - 1) / BlockSize;
        for (std::size_t block = 1; block <= blocks; ++block)
            expected << QString("Writing block %1 of %2…").arg(block).arg(blocks);
        expected << "Verifying…"
                 << "Restarting the device…" << updated;
        QCOMPARE(phaseLines, expected);
    }

    // A bootloader left in the middle of a block answers nothing: the window
    // asks for the device to be unplugged and plugged back in, in its phase
    // line and its status, keeps refusing to close meanwhile, and once the
    // device is back writes the image from the erase on, with no further
    // click.
    void StuckBootloaderIsAskedForAReplugAndTheUpdateFinishesAfterIt() {
        const std::vector<std::uint8_t> image = CarriedImageBytes();
        QVERIFY(!image.empty());
        SimOptions options;
        options.deviceStarts[0] = SimStart::Erased;
        const auto form = ConnectedWindow(options, [](SimDevice& sim) {
            const std::string left = LeaveInsideABlock(sim);
            QVERIFY2(left.empty(), left.c_str());
        });
        QVERIFY(form);
        QVERIFY2(form->StatusText().contains("bootloader"), qPrintable(form->StatusText()));
        DialogWatcher dialogs(*form);

        form->UpdateButton()->click();
        const QString request("Unplug the device and plug it back in…");
        QTRY_COMPARE_WITH_TIMEOUT(form->PhaseLabel()->text(), request, 30000);
        QCOMPARE(form->StatusText(), QString("MERVIX not answering - unplug it, plug it back in"));
        // The tooltip tells why, and how long the window waits.
        QTextDocument tip;
        tip.setHtml(form->StatusBar()->toolTip());
        QVERIFY2(tip.toPlainText().contains("(waiting up to 60 s)"), qPrintable(tip.toPlainText()));
        // Both lines are shown whole.
        for (QLabel* line : {form->PhaseLabel(), StatusPanel(*form)}) {
            QVERIFY(line);
            QVERIFY2(
                line->fontMetrics().horizontalAdvance(line->text()) <= line->contentsRect().width(),
                qPrintable(line->text()));
        }
        // Unplugging is what is asked now, not keeping the power.
        QVERIFY(!form->UpdatingLabel()->isVisible());
        QVERIFY(!form->UpdateButton()->isEnabled());

        QVERIFY(!form->close());
        QVERIFY(form->isVisible());
        QVERIFY(dialogs.seen.shown);
        QVERIFY2(dialogs.seen.message.contains("still running"), qPrintable(dialogs.seen.message));
        QVERIFY(form->Updating());
        QCOMPARE(form->PhaseLabel()->text(), request);

        QVERIFY(sim_->Replug());
        QTRY_VERIFY_WITH_TIMEOUT(form->UpdatingLabel()->isVisible(), 30000);
        QVERIFY(!form->StatusText().contains("not answering"));
        QTRY_VERIFY_WITH_TIMEOUT(!form->Updating(), 60000);
        // No dialog since the refused close: the update ended complete.
        QVERIFY(dialogs.seen.message.contains("still running"));
        QTRY_COMPARE_WITH_TIMEOUT(form->PhaseLabel()->text(), "Updated to " + CarriedVersionText(),
                                  20000);
        QVERIFY(form->StatusText().contains(CarriedVersionText()));

        // The block was still waiting for its bytes when the device was
        // unplugged, and had been sent nothing but the one erase meanwhile;
        // from its return to the reset, the device heard one whole update.
        const std::string left = "leaves with " +
                                 std::to_string(InterruptedBlockBytes + std::strlen(EraseCommand)) +
                                 " of 4096 bytes of block 0";
        std::vector<std::string> events;
        std::vector<std::string> received;
        bool back = false;
        for (const SimRecordEntry& entry : sim_->Record()) {
            if (entry.device != 0) continue;
            if (entry.direction == "event" && !back) events.push_back(entry.text);
            if (entry.direction == "event" && entry.text == "gone (unplugged)") back = true;
            const bool reset = !received.empty() && received.back() == ResetCommand;
            if (back && !reset && entry.direction == "rx")
                received.push_back(entry.isData ? DataMarker(entry.byteCount) : entry.text);
        }
        QVERIFY(events.size() >= 2);
        QCOMPARE(events[events.size() - 2], left);
        QCOMPARE(received, ExpectedTraffic(image.size()));
        const std::vector<std::uint8_t> flash = sim_->Flash();
        QVERIFY(flash.size() >= FlashStart + image.size());
        QVERIFY(std::equal(image.begin(), image.end(), flash.begin() + FlashStart));
    }

    // The periodic check leaves the port to the update: between the restart
    // request and the reset the device hears nothing but the update.
    void NoCheckTouchesThePortDuringAnUpdate() {
        const auto form = ConnectedWindow(SimOptions{});
        QVERIFY(form);
        // Checks asked for all through the update, as fast as they come.
        QTimer asking;
        asking.setInterval(20);
        QObject::connect(&asking, &QTimer::timeout, form.get(), [&] { form->RequestCheck(); });
        asking.start();
        form->UpdateButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!form->Updating(), 60000);
        asking.stop();

        bool between = false;
        int updateCommands = 0;
        for (const SimRecordEntry& entry : sim_->Record()) {
            if (entry.direction != "rx") continue;
            if (entry.text == "rst boot 3000;") between = true;
            if (!between) continue;
            ++updateCommands;
            QVERIFY2(entry.text != "ver;", "a check queried the device during the update");
            if (entry.text.rfind("W", 0) == 0) break;  // the reset word ends the update
        }
        QVERIFY(updateCommands > 18);
    }
};

QTEST_MAIN(WindowUpdateTest)
#include "WindowUpdateTest.moc"
