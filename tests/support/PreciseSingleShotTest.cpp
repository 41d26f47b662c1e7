// The layout run's fixed waits: each ends once, never before its time, and not at all once its
// owner has gone.
#include "support/PreciseSingleShot.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <memory>

using namespace tavorin;
using namespace std::chrono_literals;

class PreciseSingleShotTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void firesOnceAndNeverEarly_data() {
        QTest::addColumn<qint64>("nanoseconds");
        QTest::newRow("no time at all") << qint64(0);
        QTest::newRow("under a millisecond") << qint64(300'000);
        QTest::newRow("a fixed wait") << qint64(100'000'000);
        QTest::newRow("over a second") << qint64(1'250'000'000);
    }
    void firesOnceAndNeverEarly() {
        QFETCH(qint64, nanoseconds);
        QElapsedTimer clock;
        clock.start();
        PreciseSingleShot timer{std::chrono::nanoseconds(nanoseconds)};
        QSignalSpy fired(&timer, &PreciseSingleShot::fired);
        QVERIFY(fired.wait(5000));
        QVERIFY2(clock.nsecsElapsed() >= nanoseconds,
                 qPrintable(QString::number(clock.nsecsElapsed())));
        // A timerfd left readable would wake the loop again and again.
        QTest::qWait(50);
        QCOMPARE(fired.count(), 1);
    }

    void endsWithItsOwner() {
        auto owner = std::make_unique<QObject>();
        auto* timer = new PreciseSingleShot(20ms, owner.get());
        bool fired = false;
        connect(timer, &PreciseSingleShot::fired, this, [&] { fired = true; });
        owner.reset();
        QTest::qWait(60);
        QVERIFY(!fired);
    }
};

QTEST_GUILESS_MAIN(PreciseSingleShotTest)
#include "PreciseSingleShotTest.moc"
