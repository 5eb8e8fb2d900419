// The Qt window (offscreen) through the scenario table both windows share:
// each scenario against its simulated device, read and driven as its user
// meets the window.
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>
#include <cstdlib>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "InterruptedBlock.h"
#include "PortAccessWithdrawn.h"
#include "SimDevice.h"
#include "WindowScenarios.h"
#include "window/MainWindow.h"
#include "window/dialog/MessageDialog.h"

namespace {

// The simulated device's only port, as the system names it.
constexpr char kPort[] = "/dev/ttyACM0";

// Every text read from the window passes through here, so the steps compare UTF-8 strings and not
// Qt ones.
std::string Utf8(const QString& text) {
    return text.toStdString();
}

// The window, read through its widgets. Every message dialog is noted and
// closed with OK as soon as it shows; the steps take them in order.
class QtScenarioWindow : public ScenarioWindow {
  public:
    // sim is null for a scenario without a device. Both the window and the device are borrowed and
    // must outlive this object. The timer is a member, so polling ends with it.
    QtScenarioWindow(MainWindow& window, SimDevice* sim) : window_(window), sim_(sim) {
        dialogPoll_.setInterval(5);
        QObject::connect(&dialogPoll_, &QTimer::timeout, [this] {
            // The timer also fires inside a modal dialog's own event loop, so a dialog is answered
            // even while the call that opened it has not returned.
            MessageDialog* dialog = ShownMessageDialog;
            if (dialog == nullptr || !dialog->isVisible()) return;
            ShownDialog shown;
            // The error picture is asked first and wins over the warning. isVisible() on a picture
            // means something only because the dialog itself was found visible above.
            shown.icon = dialog->ErrorImage->isVisible()     ? "error"
                         : dialog->WarningImage->isVisible() ? "warning"
                                                             : "none";
            shown.caption = Utf8(dialog->windowTitle());
            shown.text = Utf8(dialog->MessageView->toPlainText());
            shown.shownMs = SteadyNowMs();
            // Everything is noted before OK is pressed, since the click closes the dialog.
            dialogs_.push_back(shown);
            dialog->OkButton->click();
        });
        dialogPoll_.start();
    }

    // The window has two faces, the rows panel and the single device view. The panel's label is
    // read while the panel is in sight, the window's own status otherwise.
    std::string Status() override {
        return Utf8(RowsShown() ? window_.RowsPanel()->StatusLabel()->text()
                                : window_.StatusText());
    }
    int Rows() override {
        // A hidden panel counts as no rows, whatever its list still holds.
        return RowsShown() ? window_.RowsPanel()->RowsList()->topLevelItemCount() : 0;
    }
    bool ButtonEnabled() override { return window_.UpdateButton()->isEnabled(); }
    std::string Hint() override {
        // What the tooltip of the status bar in sight shows: rich text
        // rendered, plain text as it stands.
        const QString tip =
            (RowsShown() ? window_.RowsPanel()->StatusBar() : window_.StatusBar())->toolTip();
        // For example, "<b>Port</b> busy" is read as "Port busy".
        if (!Qt::mightBeRichText(tip)) return Utf8(tip);
        QTextDocument document;
        document.setHtml(tip);
        return Utf8(document.toPlainText());
    }
    // Read whether or not the label is visible, unlike the warning and the notice, which read as
    // empty while hidden.
    std::string LineUnderBar() override { return Utf8(window_.PhaseLabel()->text()); }
    std::string Warning() override {
        return window_.UpdatingLabel()->isVisible() ? Utf8(window_.UpdatingLabel()->text()) : "";
    }
    std::string Notice() override {
        return window_.NoticeLabel()->isVisible() ? Utf8(window_.NoticeLabel()->text()) : "";
    }
    std::string ShareLine() override { return Utf8(window_.ShareLabel()->text()); }
    std::string Versions() override { return Utf8(window_.VersionLabel()->text()); }
    // A disabled label draws its picture dimmed.
    bool PictureDimmed() override { return !window_.DevicePicture()->isEnabled(); }
    // Read from the list's scroll bar and its cells' geometry.
    std::string RowsMisfit() override {
        const QTreeWidget* list = window_.RowsPanel()->RowsList();
        // With a horizontal scroll bar part of each row may lie out of sight, so this is reported
        // before any cell is measured.
        if (list->horizontalScrollBar()->isVisible()) return "a horizontal scroll bar is shown";
        const QRect inside = list->viewport()->rect();
        const int last = list->columnCount() - 1;
        for (int row = 0; row < list->topLevelItemCount(); ++row) {
            const QRect item = list->visualItemRect(list->topLevelItem(row));
            // The progress cell takes its left edge and width from the header and its top and
            // height from the item, all in viewport coordinates. In a viewport 300 wide, a last
            // column at 250 with width 80 ends at 329, past the last pixel 299, and is reported.
            const QRect bar(list->header()->sectionViewportPosition(last), item.top(),
                            list->header()->sectionSize(last), item.height());
            // A column squeezed to no width is caught on its own. Rows are counted from 1 in the
            // message, so index 0 is "row 1".
            if (bar.width() <= 0 || !inside.contains(bar))
                return "row " + std::to_string(row + 1) + "'s progress cell is not inside the list";
        }
        return {};
    }
    void UpdateAll() override { window_.RowsPanel()->UpdateAllButton()->click(); }
    // Kept only where $MERVIX_SCENARIO_PICTURES names a directory.
    bool Snapshot(const std::string& name) override {
        const QString directory = qEnvironmentVariable("MERVIX_SCENARIO_PICTURES");
        if (directory.isEmpty()) return true;
        return window_.grab().save(directory + "/" + QString::fromStdString(name) + ".png");
    }
    void Click() override { window_.UpdateButton()->click(); }
    // From the event loop, as the window manager's request would come: a
    // refusal opens its dialog there.
    void RequestClose() override {
        QTimer::singleShot(0, &window_, [this] { window_.close(); });
    }
    bool ReplugDevice() override { return sim_ != nullptr && sim_->Replug(); }
    // Hands out each dialog once, oldest first, and nothing when none is waiting.
    std::optional<ShownDialog> TakeDialog() override {
        if (dialogs_.empty()) return std::nullopt;
        ShownDialog next = dialogs_.front();
        dialogs_.pop_front();
        return next;
    }
    // qWait keeps the event loop running, so the dialog poll and the window go on working; a plain
    // sleep would stop both.
    void Pause(int ms) override { QTest::qWait(ms); }

  private:
    // isHidden() asks about the panel itself, so the answer does not depend on the window being
    // shown.
    bool RowsShown() const { return !window_.RowsPanel()->isHidden(); }

    MainWindow& window_;
    SimDevice* sim_;  // none without a device
    QTimer dialogPoll_;
    std::deque<ShownDialog> dialogs_;
};

}  // namespace

// Lets the test data table carry a scenario through QVariant, which addColumn and QFETCH need. It
// has to stand outside any namespace.
Q_DECLARE_METATYPE(WindowScenario)

class WindowScenarioTest : public QObject {
    Q_OBJECT

  private slots:
    void scenario_data() {
        QTest::addColumn<WindowScenario>("scenario");
        const ScenarioTable table = ReadScenarioTable(MERVIX_TEST_SCENARIO_TABLE);
        QVERIFY2(table.error.empty(), table.error.c_str());
        QVERIFY(!table.scenarios.empty());
        for (const WindowScenario& scenario : table.scenarios)
            QTest::newRow(scenario.name.c_str()) << scenario;
    }

    void scenario() {
        QFETCH(WindowScenario, scenario);
        // The bootloader takes the application's tty name.
        const ScenarioNames names{
            kPort, kPort,
            std::to_string(MERVIX_TEST_MAJOR) + "." + std::to_string(MERVIX_TEST_MINOR)};

        // Declared before the window and its driver, so it is destroyed after both; the driver
        // keeps a plain pointer to it.
        std::unique_ptr<SimDevice> sim;
        std::string root = MERVIX_TEST_EMPTY_SYSROOT;
        if (scenario.device) {
            SimOptions options;
            for (const std::string& argument : scenario.simulatorArguments)
                options.arguments.push_back(WithNames(argument, names));
            sim = std::make_unique<SimDevice>(options);
            QVERIFY2(sim->Start(), sim->Error().c_str());
            QVERIFY(sim->WaitReady());
            root = sim->Root();
        }
        // Set before the window is made, so that it starts with this scenario's root: the
        // simulated device's, or the empty one.
        qputenv("MERVIX_SYSROOT", QByteArray::fromStdString(root));
        std::optional<PortAccessWithdrawn> refused;
        if (scenario.portRefused) {
            // Held in an optional of the whole test's scope, so the withdrawal object lives until
            // the scenario ends.
            refused.emplace(root, kPort);
            QVERIFY(refused->Withdrawn());
        }
        if (scenario.bootloaderInsideBlock) {
            // The block can only be interrupted on a simulated device, so a scenario asking for
            // this without one fails here and not on a null pointer.
            QVERIFY(sim);
            // Done before the window opens, so it meets the bootloader already stuck. An empty
            // string means success, any other text tells what went wrong.
            const std::string left = LeaveInsideABlock(*sim);
            QVERIFY2(left.empty(), left.c_str());
        }

        QStringList parameters;
        for (const std::string& argument : scenario.windowArguments)
            parameters << QString::fromStdString(argument);
        MainWindow window(parameters);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, 10000));
        QtScenarioWindow driven(window, sim.get());
        // The callback only logs each check; the verdict is the returned count, which must be 0.
        const int failures =
            RunScenarioSteps(scenario, driven, names, [](bool passed, const std::string& what) {
                qInfo("%s %s", passed ? "ok  " : "FAIL", what.c_str());
            });
        QCOMPARE(failures, 0);
        qunsetenv("MERVIX_SYSROOT");
    }
};

QTEST_MAIN(WindowScenarioTest)
#include "WindowScenarioTest.moc"
