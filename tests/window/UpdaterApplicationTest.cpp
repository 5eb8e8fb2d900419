// An exception that escapes an event handler is reported in a message box
// and the event loop goes on.
#include <QMessageBox>
#include <QTimer>
#include <QtTest>
#include <stdexcept>

#include "window/UpdaterApplication.h"

namespace {

// Throws from its event handler: a standard exception, or something else.
class ThrowingObject : public QObject {
  public:
    explicit ThrowingObject(bool standard) : standard_(standard) {}
    bool event(QEvent* event) override {
        // Only the posted User event throws; other events take QObject's normal path.
        if (event->type() != QEvent::User) return QObject::event(event);
        if (standard_) throw std::runtime_error("port exploded");
        throw 42;
    }

  private:
    bool standard_;
};

}  // namespace

class UpdaterApplicationTest : public QObject {
    Q_OBJECT

  private slots:
    void EscapingExceptionIsReportedAndTheLoopGoesOn_data() {
        QTest::addColumn<bool>("standard");
        QTest::addColumn<QString>("message");
        QTest::newRow("std::exception") << true << "port exploded";
        // A thrown int carries no text, so the box's message is expected to be empty.
        QTest::newRow("other") << false << "";
    }
    void EscapingExceptionIsReportedAndTheLoopGoesOn() {
        QFETCH(bool, standard);
        QFETCH(QString, message);
        ThrowingObject thrower(standard);

        // Read and close the box from inside its modal loop.
        QString shownText, shownTitle;
        int boxes = 0;
        QTimer closer;
        closer.setInterval(20);
        QObject::connect(&closer, &QTimer::timeout, [&] {
            // Before the box opens there is no active modal widget, the cast gives null and the
            // tick does nothing.
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                ++boxes;
                shownText = box->text();
                shownTitle = box->windowTitle();
                box->accept();
            }
        });
        closer.start();

        // Posted, not sent, so the exception leaves the handler during the event loop's dispatch.
        // The event queue owns and deletes the event.
        QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
        bool loopWentOn = false;
        QTimer::singleShot(200, [&] { loopWentOn = true; });
        // Waiting here runs the event loop that delivers the event and both timers. A second box
        // within the 200 ms makes boxes 2, so the condition stays false until the timeout fails
        // the test.
        QTRY_VERIFY_WITH_TIMEOUT(loopWentOn && boxes == 1, 10000);
        QCOMPARE(shownText, message);
        QCOMPARE(shownTitle, QString("MERVIX Updater"));
    }
};

int main(int argc, char** argv) {
    // Built here instead of by QTEST_MAIN, since the events must be dispatched by this application
    // class.
    UpdaterApplication application(argc, argv);
    QApplication::setApplicationDisplayName("MERVIX Updater");
    UpdaterApplicationTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "UpdaterApplicationTest.moc"
