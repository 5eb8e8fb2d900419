// The window and the command-line tool run the same connection check: for the
// same device they show the same status text, and the tool offers an update
// exactly when the window enables its button.
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <memory>

#include "CliScenario.h"
#include "SimDevice.h"
#include "ToolProcess.h"
#include "window/MainWindow.h"

Q_DECLARE_METATYPE(DeviceSetup)

class FacesAgreeTest : public QObject {
    Q_OBJECT

  private slots:
    void sameDeviceSameStatus_data() {
        QTest::addColumn<DeviceSetup>("setup");
        QTest::newRow("older firmware") << Running("3.30", 1);
        QTest::newRow("carried version, other model") << Running("3.33", 2);
        QTest::newRow("unknown model, leading zero") << Running("3.05", 3);
        QTest::newRow("newer firmware") << Running("4.0");
        QTest::newRow("reply without hardware type") << WithFault("ver-reply=SW 3.33\\r");
        QTest::newRow("two devices") << Devices(2);
        QTest::newRow("nothing on the bus") << Unplugged();
    }

    void sameDeviceSameStatus() {
        QFETCH(DeviceSetup, setup);
        SimDevice sim(OptionsFor(setup));
        QVERIFY2(sim.Start(), sim.Error().c_str());
        if (setup.unplugged) QVERIFY(sim.Unplug(0));

        // The tool first: the window keeps the port open once it has connected.
        const ToolRun tool = RunTool({"status"}, sim.Root());
        QVERIFY(!tool.timedOut);
        const std::vector<std::string> lines = Lines(tool.out);
        QVERIFY(!lines.empty());

        QVERIFY(setenv("MERVIX_SYSROOT", sim.Root().c_str(), 1) == 0);
        {
            MainWindow form({});
            QTRY_VERIFY_WITH_TIMEOUT(form.ChecksShown() >= 1, 10000);
            QCOMPARE(QString::fromStdString(lines.front()), form.StatusText());
            const bool offered = lines.size() > 1 && lines[1].rfind("Update available", 0) == 0;
            QCOMPARE(offered, form.UpdateButton()->isEnabled());
        }
        unsetenv("MERVIX_SYSROOT");
    }
};

QTEST_MAIN(FacesAgreeTest)
#include "FacesAgreeTest.moc"
