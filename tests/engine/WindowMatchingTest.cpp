// Pairing saved windows with an application's live windows: which live window each saved one
// gets, and the exact lines that explain it.
#include "engine/LayoutEngine.h"
#include "platform/sim/SimDesktop.h"
#include "support/Clock.h"
#include "support/Log.h"

#include <QTest>

using namespace tavorin;

namespace {

// Describes one live window added to the simulated desktop; with `unreadable` set, its title,
// position and size reads all fail, so matching cannot use its title or frame even when they would
// fit.
struct LiveSpec {
    std::optional<QString> title;
    QRectF frame;
    bool unreadable = false; // title, position and size reads fail
};

// Describes one saved window. `windowIndex` is the live-list position the index pass looks up.
// `otherSpace` marks a window the rows expect to get a tighter proximity limit and no log line
// when it ends up unmatched.
struct SavedSpec {
    std::optional<QString> title;
    QRectF frame;
    qint64 windowIndex = 0;
    bool otherSpace = false;
};

using LiveList = QList<LiveSpec>;
using SavedList = QList<SavedSpec>;

} // namespace

// Registering the list aliases as metatypes lets QTest::addColumn and QFETCH carry them as
// data-table columns.
Q_DECLARE_METATYPE(LiveList)
Q_DECLARE_METATYPE(SavedList)

namespace {

// Default frame of every saved window, so each row's distances are measured from it.
const QRectF home(100, 100, 800, 600);

// `home` moved by dx and grown by dw.
QRectF near(double dx, double dw = 0) {
    // The left edge moves by dx and the right edge by dx + dw, with the vertical edges kept. For
    // example, near(20, 10) gives (120, 100, 810, 600), which the rows expect to lie 30 away from
    // `home`.
    return home.adjusted(dx, 0, dx + dw, 0);
}

} // namespace

class WindowMatchingTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row gives the live and saved windows, the expected live index for each saved window,
    // and every log line in order.
    void pairsAndLogs_data() {
        QTest::addColumn<LiveList>("live");
        QTest::addColumn<SavedList>("saved");
        QTest::addColumn<QList<int>>("pairedWith"); // live index per saved window, -1 for none
        QTest::addColumn<QStringList>("log");

        // Every expected line starts with this prefix, and lines are compared whole.
        const QString p = QStringLiteral("LayoutEngine: [App] ");
        // A frame far from `home`, so live windows placed there can only pair by title or index.
        const QRectF far(3000, 3000, 300, 300);

        // Both saved windows want 'Doc': the first claims live 0, and the second takes the next
        // unclaimed one, live 1.
        QTest::newRow("equal titles pair in order")
            << LiveList{{"Doc", far}, {"Doc", far}} << SavedList{{"Doc", home, 0}, {"Doc", home, 1}}
            << QList<int>{0, 1}
            << QStringList{p + "Matched 'Doc' by exact title at index 0",
                           p + "Matched 'Doc' by exact title at index 1"};
        // Lowercase 'doc' is not taken for 'Doc'. 'Other' then has no title match and gets live 0
        // by proximity, at distance 0 because near(0) equals `home`.
        QTest::newRow("title match is case-sensitive and skips claimed windows")
            << LiveList{{"doc", near(0)}, {"Doc", far}}
            << SavedList{{"Doc", home, 0}, {"Other", home, 1}} << QList<int>{1, 0}
            << QStringList{p + "Matched 'Doc' by exact title at index 1",
                           p + "Matched 'Other' by proximity (distance: 0) at index 0"};
        // The empty-titled live window sits at `far`, so the saved '' can only reach live 1, which
        // is 10 away.
        QTest::newRow("empty title never matches by title")
            << LiveList{{"", far}, {"Other", near(10)}} << SavedList{{"", home, 0}} << QList<int>{1}
            << QStringList{p + "Matched '' by proximity (distance: 10) at index 1"};
        QTest::newRow("changed title 30 away matches by proximity")
            << LiveList{{"New title", near(20, 10)}} << SavedList{{"Old title", home, 0}}
            << QList<int>{0}
            << QStringList{p + "Matched 'Old title' by proximity (distance: 30) at index 0"};
        // 199.9 is below the 200 limit, and the logged distance drops the fraction.
        QTest::newRow("distance just under 200 is accepted and printed truncated")
            << LiveList{{"x", near(199.9)}} << SavedList{{"y", home, 5}} << QList<int>{0}
            << QStringList{p + "Matched 'y' by proximity (distance: 199) at index 0"};
        // 200 is not below the limit, so index 0 decides, and a missing title is logged as
        // 'untitled'.
        QTest::newRow("distance of exactly 200 falls to the index pass")
            << LiveList{{"x", near(200)}} << SavedList{{std::nullopt, home, 0}} << QList<int>{0}
            << QStringList{p + "Matched 'untitled' by index fallback at 0"};
        // Other-space windows have a limit of 50; at 60 there is no pair and no 'No match' line
        // either.
        QTest::newRow("other-space window 60 away stays unmatched without a message")
            << LiveList{{"x", near(60)}} << SavedList{{"y", home, 0, true}} << QList<int>{-1}
            << QStringList{};
        QTest::newRow("other-space window just under 50 matches")
            << LiveList{{"x", near(49)}} << SavedList{{"y", home, 0, true}} << QList<int>{0}
            << QStringList{p + "Matched 'y' by proximity (distance: 49) at index 0"};
        QTest::newRow("other-space window at exactly 50 does not")
            << LiveList{{"x", near(50)}} << SavedList{{"y", home, 0, true}} << QList<int>{-1}
            << QStringList{};
        // Both saved windows are 10 from live 0 (0 to 10 and 20 to 10). 'a' comes first and wins,
        // so 'b' takes live 1 at 100 − 20 = 80. Index 7 is past the list, so it plays no part.
        QTest::newRow("equal distances: earlier saved window wins, the other takes its next best")
            << LiveList{{"x", near(10)}, {"x", near(100)}}
            << SavedList{{"a", near(0), 7}, {"b", near(20), 7}} << QList<int>{0, 1}
            << QStringList{p + "Matched 'a' by proximity (distance: 10) at index 0",
                           p + "Matched 'b' by proximity (distance: 80) at index 1"};
        // 'space' is listed first, yet 'here' claims the only live window. That leaves 'space'
        // unpaired and silent.
        QTest::newRow("other-space windows choose after the others")
            << LiveList{{"x", near(10)}}
            << SavedList{{"space", near(0), 4, true}, {"here", near(20), 4}} << QList<int>{-1, 0}
            << QStringList{p + "Matched 'here' by proximity (distance: 10) at index 0"};
        // A tie at 15 between live 0 (−15) and live 1 (+15) goes to the lower live index.
        QTest::newRow("first of equally near live windows wins")
            << LiveList{{"x", near(-15)}, {"x", near(15)}} << SavedList{{"a", home, 9}}
            << QList<int>{0}
            << QStringList{p + "Matched 'a' by proximity (distance: 15) at index 0"};
        // With three live windows, valid indexes are 0–2, so index 3 yields the 'No match' line
        // carrying that index.
        QTest::newRow("index past the list is no match")
            << LiveList{{"x", far}, {"x", far}, {"x", far}} << SavedList{{"T", home, 3}}
            << QList<int>{-1}
            << QStringList{p + "No match found for 'T' (index 3) - window may not exist"};
        QTest::newRow("negative index is no match")
            << LiveList{{"x", far}} << SavedList{{"T", home, -1}} << QList<int>{-1}
            << QStringList{p + "No match found for 'T' (index -1) - window may not exist"};
        // 'A' claims live 0 by title. 'B' then names index 0, which is already taken, so it gets
        // nothing, while 'C' takes free index 1.
        QTest::newRow("index pass refuses a position claimed earlier")
            << LiveList{{"A", far}, {"x", far}}
            << SavedList{{"A", home, 1}, {"B", home, 0}, {"C", home, 1}} << QList<int>{0, -1, 1}
            << QStringList{p + "Matched 'A' by exact title at index 0",
                           p + "No match found for 'B' (index 0) - window may not exist",
                           p + "Matched 'C' by index fallback at 1"};
        // With nothing live, each saved window fails. Only the two on this space are logged, and
        // the nullopt title prints as 'untitled'.
        QTest::newRow("empty live list")
            << LiveList{}
            << SavedList{{"A", home, 0}, {"B", home, 0, true}, {std::nullopt, home, 1}}
            << QList<int>{-1, -1, -1}
            << QStringList{p + "No match found for 'A' (index 0) - window may not exist",
                           p + "No match found for 'untitled' (index 1) - window may not exist"};
        // Live 0 has title 'A' and frame `home` but cannot be read, so saved 'A' falls through to
        // its index, 1.
        QTest::newRow("unreadable live window matches neither by title nor frame")
            << LiveList{{"A", home, true}, {"B", far}} << SavedList{{"A", home, 1}} << QList<int>{1}
            << QStringList{p + "Matched 'A' by index fallback at 1"};
    }

    void pairsAndLogs() {
        QFETCH(LiveList, live);
        QFETCH(SavedList, saved);
        QFETCH(QList<int>, pairedWith);
        QFETCH(QStringList, log);

        SimDesktop desktop;
        // One application owns every live window. Its bundle id equals the saved windows'
        // `appBundleId`, and its name is the 'App' in the log prefix.
        const qint32 pid = desktop.addApplication(
            {.bundleId = QStringLiteral("org.example.App"), .name = QStringLiteral("App")});
        std::vector<WindowId> liveIds;
        for (const LiveSpec& spec : live) {
            SimWindow window{.pid = pid, .title = spec.title, .frame = spec.frame};
            if (spec.unreadable) {
                window.failingReads = {{SimAttribute::Title, WindowFailure::Unreadable},
                                       {SimAttribute::Position, WindowFailure::Unreadable},
                                       {SimAttribute::Size, WindowFailure::Unreadable}};
            }
            // Ids are kept in row order, so row index i corresponds to liveIds[i].
            liveIds.push_back(desktop.addWindow(window));
        }
        std::vector<WindowInfo> savedWindows;
        for (const SavedSpec& spec : saved) {
            WindowInfo info;
            // A fresh id per saved window, because the returned pairs are keyed by it.
            info.id = QUuid::createUuid();
            info.appBundleId = QStringLiteral("org.example.App");
            info.appName = QStringLiteral("App");
            info.windowTitle = spec.title;
            info.frame = spec.frame;
            info.windowIndex = spec.windowIndex;
            // Left unset rather than false when not on another space.
            if (spec.otherSpace)
                info.isOtherSpace = true;
            savedWindows.push_back(info);
        }

        // The engine needs a clock; a manual one keeps time fixed during the test.
        ManualClock clock(QDateTime::currentDateTimeUtc());
        // The simulated desktop fills all four platform roles.
        LayoutEngine engine(Platform{&desktop, &desktop, &desktop, &desktop}, nullptr, clock);
        // Capture starts just before matching, so only matching's own lines are compared.
        LogCapture capture;
        const auto pairs = engine.matchWindows(savedWindows, liveIds);

        QCOMPARE(capture.lines(), log);
        QList<int> actual;
        for (const WindowInfo& info : savedWindows) {
            const auto it = pairs.find(info.id);
            // Maps each saved window back to a row index: the paired live id's position in
            // `liveIds`, or −1 when the saved id is absent from `pairs`.
            actual << (it == pairs.end() ? -1
                                         : static_cast<int>(std::find(liveIds.begin(),
                                                                      liveIds.end(), it->second) -
                                                            liveIds.begin()));
        }
        QCOMPARE(actual, pairedWith);
        QCOMPARE(desktop.events().size(), std::size_t{0}); // matching changes nothing
    }
};

QTEST_GUILESS_MAIN(WindowMatchingTest)
#include "WindowMatchingTest.moc"
