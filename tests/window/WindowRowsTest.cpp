// Several simulated devices in the real window (offscreen): a row each,
// "Update all" with a device that fails and one that arrives meanwhile, the
// refused close, and the rows by keyboard and by their accessible names.
#include <QAccessible>
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "SimDevice.h"
#include "window/MainWindow.h"
#include "window/dialog/MessageDialog.h"

namespace {

// Generous bounds: an update of a few devices at once on a loaded machine.
constexpr int RowsTimeoutMs = 15000;
constexpr int UpdateTimeoutMs = 90000;

std::vector<std::string> Ports(int count) {
    std::vector<std::string> ports;
    for (int d = 0; d < count; ++d) ports.push_back("1-1." + std::to_string(d + 1));
    return ports;
}

}  // namespace

class WindowRowsTest : public QObject {
    Q_OBJECT

  private:
    bool StartWindow(SimOptions options) {
        sim_ = std::make_unique<SimDevice>(std::move(options));
        if (!sim_->Start() || setenv("MERVIX_SYSROOT", sim_->Root().c_str(), 1) != 0) return false;
        window_ = std::make_unique<MainWindow>(QStringList());
        window_->show();
        return true;
    }

    DeviceRowsPanel& Rows() { return *window_->RowsPanel(); }

    const DeviceRowView* Row(const std::string& usbPort) { return Rows().View().Row(usbPort); }

    bool RowIs(const std::string& usbPort, const std::string& state) {
        const DeviceRowView* row = Row(usbPort);
        return row != nullptr && row->state == state;
    }

    // Every port's row, each checked and showing state.
    bool AllRowsAre(const std::vector<std::string>& ports, const std::string& state) {
        for (const std::string& port : ports)
            if (!RowIs(port, state)) return false;
        return true;
    }

    // The row's state as the list draws it.
    QString ShownState(const std::string& usbPort) {
        for (int i = 0; i < Rows().RowsList()->topLevelItemCount(); ++i) {
            const DeviceRowView& row = Rows().View().rows[static_cast<std::size_t>(i)];
            if (row.usbPort == usbPort) return Rows().RowsList()->topLevelItem(i)->text(3);
        }
        return {};
    }

    // Presses OK in every message dialog that shows, noting its text.
    void AnswerDialogs() {
        auto* poll = new QTimer(window_.get());
        poll->setInterval(5);
        connect(poll, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<MessageDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr || !dialog->isVisible()) return;
            dialogTexts_ << dialog->MessageView->toPlainText();
            dialog->OkButton->click();
        });
        poll->start();
    }

    std::unique_ptr<SimDevice> sim_;
    std::unique_ptr<MainWindow> window_;
    QStringList dialogTexts_;

  private slots:
    void cleanup() {
        window_.reset();
        sim_.reset();
        dialogTexts_.clear();
        unsetenv("MERVIX_SYSROOT");
    }

    // Four older devices give four rows; "Update all" brings each to 3.33,
    // the window refuses to close meanwhile, and a fifth device plugged in
    // during the updates gets its row and is left alone.
    void updateAllWhileAnotherDeviceArrives() {
        SimOptions options;
        options.devices = 4;
        options.timingScale = 1.0;  // updates long enough for the arrival
        QVERIFY2(StartWindow(options), sim_->Error().c_str());
        const std::vector<std::string> ports = Ports(4);
        QTRY_VERIFY_WITH_TIMEOUT(AllRowsAre(ports, "Update available"), RowsTimeoutMs);
        QCOMPARE(Rows().RowsList()->topLevelItemCount(), 4);
        QCOMPARE(Rows().View().rows[0].socket, std::string("Port 1.1 (1-1.1)"));
        QCOMPARE(Rows().View().rows[0].model, std::string("MERVIX-3G"));
        QCOMPARE(Rows().View().rows[0].version, std::string("3.30"));
        QCOMPARE(Rows().StatusLabel()->text(), QString("4 MERVIX attached"));
        // The carried version alone: the rows show each device's.
        QVERIFY(Rows().VersionLabel()->text().startsWith("This updater carries v"));
        QVERIFY(window_->VersionLabel()->text().endsWith(Rows().VersionLabel()->text()));
        QVERIFY(Rows().UpdateAllButton()->isEnabled());
        AnswerDialogs();

        QTest::mouseClick(Rows().UpdateAllButton(), Qt::LeftButton);
        QVERIFY(!Rows().UpdateAllButton()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(Row("1-1.1")->progressVisible, RowsTimeoutMs);
        QVERIFY(!Rows().WarningLabel()->isHidden());
        QVERIFY(!window_->close());
        QTRY_COMPARE_WITH_TIMEOUT(dialogTexts_.size(), 1, RowsTimeoutMs);
        QVERIFY(dialogTexts_.front().startsWith("The firmware update is still running."));

        const int added = sim_->AddDevice();
        QCOMPARE(added, 4);
        QTRY_VERIFY_WITH_TIMEOUT(RowIs("1-1.5", "Update available"), RowsTimeoutMs);
        for (const std::string& port : ports)
            QVERIFY2(Row(port)->end == RowEnd::None, port.c_str());

        QTRY_VERIFY_WITH_TIMEOUT(AllRowsAre(ports, "Updated to v3.33"), UpdateTimeoutMs);
        for (int d = 0; d < 4; ++d) QCOMPARE(sim_->Version(d), std::string("3.33"));
        QCOMPARE(ShownState("1-1.2"), QString("Updated to v3.33"));
        QVERIFY(RowIs("1-1.5", "Update available"));
        QCOMPARE(sim_->Version(4), std::string("3.30"));
        QVERIFY(Rows().WarningLabel()->isHidden());
        QVERIFY(Rows().UpdateAllButton()->isEnabled());  // for the newcomer
        QVERIFY(window_->close());
    }

    // The erase refused on one device: its row tells that end and what to
    // do, while the other devices are updated.
    void aFaultOnOneRowLeavesTheOthersUpdated() {
        SimOptions options;
        options.devices = 3;
        QVERIFY2(StartWindow(options), sim_->Error().c_str());
        QVERIFY(sim_->SetFault(1, "ack-x=wrong"));
        const std::vector<std::string> ports = Ports(3);
        QTRY_VERIFY_WITH_TIMEOUT(AllRowsAre(ports, "Update available"), RowsTimeoutMs);
        QTest::mouseClick(Rows().UpdateAllButton(), Qt::LeftButton);

        QTRY_VERIFY_WITH_TIMEOUT(AllRowsAre({"1-1.1", "1-1.3"}, "Updated to v3.33") &&
                                     RowIs("1-1.2", "Failed: the device did not confirm the erase"),
                                 UpdateTimeoutMs);
        QCOMPARE(Row("1-1.2")->end, RowEnd::Failed);
        QVERIFY(Row("1-1.2")->detail.starts_with("The device did not confirm erasing"));
        QCOMPARE(ShownState("1-1.2"), QString("Failed: the device did not confirm the erase"));
        QCOMPARE(sim_->Version(0), std::string("3.33"));
        QCOMPARE(sim_->Version(2), std::string("3.33"));
        // Left waiting in its bootloader, the failed device is offered the update again.
        QTRY_VERIFY_WITH_TIMEOUT(Row("1-1.2")->updateEnabled, RowsTimeoutMs);
        QVERIFY(RowIs("1-1.2", "Failed: the device did not confirm the erase"));
        QCOMPARE(Row("1-1.2")->model, std::string("MERVIX"));
    }

    // The rows take the keyboard: the arrows choose a device, Tab reaches
    // the buttons, Space on "Update selected" writes that device only; each
    // row is read by its name.
    void rowsByKeyboardAndByName() {
        SimOptions options;
        options.devices = 2;
        options.deviceStarts[1] = SimStart::Bootloader;
        QVERIFY2(StartWindow(options), sim_->Error().c_str());
        window_->activateWindow();
        QTRY_VERIFY_WITH_TIMEOUT(
            RowIs("1-1.1", "Update available") && RowIs("1-1.2", "Waiting in its bootloader"),
            RowsTimeoutMs);
        const std::vector<std::uint8_t> untouched = sim_->Flash(0);
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(),
                                  static_cast<QWidget*>(Rows().RowsList()), RowsTimeoutMs);

        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(Rows().RowsList());
        QVERIFY(list != nullptr && list->tableInterface() != nullptr);
        QCOMPARE(list->text(QAccessible::Name), QString("MERVIX devices"));
        for (int i = 0; i < 2; ++i) {
            QAccessibleInterface* cell = list->tableInterface()->cellAt(i, 0);
            QVERIFY(cell != nullptr);
            QCOMPARE(cell->text(QAccessible::Name),
                     QString::fromStdString(
                         Rows().View().rows[static_cast<std::size_t>(i)].accessibleName));
        }
        QCOMPARE(list->tableInterface()->cellAt(1, 0)->text(QAccessible::Name),
                 QString("Port 1.2 (1-1.2): MERVIX Waiting in its bootloader"));

        QTest::keyClick(Rows().RowsList(), Qt::Key_Down);
        QCOMPARE(Rows().DetailLabel()->text(), QString::fromStdString(Row("1-1.2")->detail));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Rows().UpdateAllButton()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Rows().UpdateRowButton()));
        QVERIFY(Rows().UpdateRowButton()->isEnabled());
        QTest::keyClick(Rows().UpdateRowButton(), Qt::Key_Space);

        QTRY_VERIFY_WITH_TIMEOUT(RowIs("1-1.2", "Updated to v3.33"), UpdateTimeoutMs);
        QCOMPARE(sim_->Version(1), std::string("3.33"));
        QVERIFY(RowIs("1-1.1", "Update available"));
        QVERIFY(sim_->Flash(0) == untouched);
        for (const std::string& command : sim_->ReceivedCommands(0))
            QVERIFY2(command.find("rst") == std::string::npos, command.c_str());
    }
};

QTEST_MAIN(WindowRowsTest)
#include "WindowRowsTest.moc"
