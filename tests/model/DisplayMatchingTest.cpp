// Fingerprints taken from screens, their graded comparison, the choice of the best profile and
// the names derived from a configuration.
#include "model/DisplayMatching.h"
#include "platform/ScreenSource.h"
#include "support/Clock.h"
#include "support/Log.h"

#include <QTest>
#include <QTimeZone>

using namespace tavorin;

namespace {

// Argument order is id, width, height, name, x, y, built-in; name and size come before origin,
// unlike the struct's order.
DisplayInfo display(quint32 id, const QString& name, qint64 width, qint64 height, qint64 x = 0,
                    qint64 y = 0, bool builtIn = false) {
    return DisplayInfo{id, width, height, name, x, y, builtIn};
}

// The built-in panel: 1512×982 at the origin, id 1 unless given.
DisplayInfo panel(quint32 id = 1) {
    return display(id, QStringLiteral("Built-in Display"), 1512, 982, 0, 0, true);
}

// The count is taken from the list, so the two always agree. Rows that need them to disagree build
// a DisplayFingerprint directly.
DisplayFingerprint fingerprint(std::vector<DisplayInfo> displays) {
    DisplayFingerprint f;
    f.displayCount = static_cast<qint64>(displays.size());
    f.displays = std::move(displays);
    return f;
}

// `count` monitors of distinct names and sizes, numbered from `first`.
std::vector<DisplayInfo> monitors(int first, int count) {
    // Widths of 1920 + i keep every monitor distinct. For example, monitors(0, 5) and monitors(1,
    // 5) share ids 1–4, so four of five match.
    std::vector<DisplayInfo> list;
    for (int i = first; i < first + count; ++i)
        list.push_back(display(static_cast<quint32>(i), QStringLiteral("Monitor %1").arg(i),
                               1920 + i, 1080, 2000 * i));
    return list;
}

DisplayProfile profile(const QString& name, DisplayFingerprint f) {
    DisplayProfile p;
    p.id = QUuid::createUuid();
    p.name = name;
    p.fingerprint = std::move(f);
    return p;
}

// The same word in two Unicode forms: precomposed É, and E followed by a combining acute accent.
const QString nfcName = QStringLiteral("Écran");
const QString nfdName = QStringLiteral("E\u0301cran");

} // namespace

Q_DECLARE_METATYPE(tavorin::DisplayFingerprint)
Q_DECLARE_METATYPE(tavorin::MatchConfidence)

class DisplayMatchingTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row is also checked with saved and live swapped.
    void confidence_data() {
        QTest::addColumn<DisplayFingerprint>("saved");
        QTest::addColumn<DisplayFingerprint>("live");
        QTest::addColumn<MatchConfidence>("expected");

        // Two monitors of the same size with different names and origins.
        const auto dell = display(10, QStringLiteral("DELL U2720Q"), 2560, 1440, 1512);
        const auto lg = display(11, QStringLiteral("LG HDR 4K"), 2560, 1440, 4072);
        auto moved = dell;
        moved.originX = -2560;
        moved.originY = 300;
        auto renumbered = dell;
        renumbered.displayId = 99;
        auto renamed = dell;
        renamed.localizedName = QStringLiteral("Other Name");

        QTest::newRow("two empty")
            << fingerprint({}) << fingerprint({}) << MatchConfidence::exact();
        QTest::newRow("identical") << fingerprint({panel(), dell}) << fingerprint({panel(), dell})
                                   << MatchConfidence::exact();
        QTest::newRow("name in other normalisation form")
            << fingerprint({display(3, nfcName, 1920, 1080)})
            << fingerprint({display(3, nfdName, 1920, 1080)}) << MatchConfidence::exact();
        // Only the origin differs, which the row expects to score strong 0.9. New ids and a
        // swapped order below expect the same.
        QTest::newRow("moved") << fingerprint({panel(), dell}) << fingerprint({panel(), moved})
                               << MatchConfidence::strong(0.9f);
        QTest::newRow("new identifiers")
            << fingerprint({panel(), dell}) << fingerprint({panel(), renumbered})
            << MatchConfidence::strong(0.9f);
        QTest::newRow("reordered")
            << fingerprint({dell, lg}) << fingerprint({lg, dell}) << MatchConfidence::strong(0.9f);
        // Same sizes under a different name score lower: strong 0.8.
        QTest::newRow("renamed, same sizes")
            << fingerprint({panel(), dell}) << fingerprint({panel(), renamed})
            << MatchConfidence::strong(0.8f);
        // The stored count 3 disagrees with the two listed displays, which drops an otherwise
        // identical list to partial 0.6.
        QTest::newRow("stored count differs from the list")
            << DisplayFingerprint{3, {panel(), dell}} << fingerprint({panel(), dell})
            << MatchConfidence::partial(0.6f);
        // One of two displays is shared: 0.5 × 0.6 = 0.3.
        QTest::newRow("undocked: panel and monitor against panel")
            << fingerprint({panel(), dell}) << fingerprint({panel()})
            << MatchConfidence::partial(0.3f);
        // Both saved twins have the name and size of the one live monitor, and the row expects 0.6
        // rather than half of it.
        QTest::newRow("twin monitors against one")
            << fingerprint({dell, renumbered}) << fingerprint({dell})
            << MatchConfidence::partial(0.6f);
        // 5/6 × 0.6, which lands exactly on 0.5.
        QTest::newRow("five of six shared")
            << fingerprint(monitors(0, 6)) << fingerprint(monitors(0, 5))
            << MatchConfidence::partial(0.5f);
        // Monitors 1–4 are shared out of five: 0.8 × 0.6.
        QTest::newRow("four of five shared")
            << fingerprint(monitors(0, 5)) << fingerprint(monitors(1, 5))
            << MatchConfidence::partial(0.8f * 0.6f);
        QTest::newRow("nothing shared")
            << fingerprint({dell}) << fingerprint({panel()}) << MatchConfidence::none();
        QTest::newRow("empty against one")
            << fingerprint({}) << fingerprint({dell}) << MatchConfidence::none();
    }

    // Kind and score are compared separately first, so a failure shows which of them differs.
    void confidence() {
        QFETCH(DisplayFingerprint, saved);
        QFETCH(DisplayFingerprint, live);
        QFETCH(MatchConfidence, expected);
        const MatchConfidence forward = matchConfidence(saved, live);
        QCOMPARE(forward.kind(), expected.kind());
        QCOMPARE(forward.score(), expected.score());
        QVERIFY(forward == expected);
        QVERIFY(matchConfidence(live, saved) == expected);
    }

    void singlePrecisionScoresSitOnTheThreshold() {
        // 5/6 of 0.6 rounded step by step in single precision is exactly one half.
        const auto fiveOfSix =
            matchConfidence(fingerprint(monitors(0, 6)), fingerprint(monitors(0, 5)));
        // Compared with == rather than QCOMPARE's fuzzy float comparison, because whether a score
        // passes the threshold depends on its exact value.
        QVERIFY(fiveOfSix.score() == 0.5f);
        const auto fourOfFive =
            matchConfidence(fingerprint(monitors(0, 5)), fingerprint(monitors(1, 5)));
        QVERIFY(fourOfFive.score() < 0.5f);
        // The text is the shortest that parses back to the same float, so the single-precision
        // error stays visible.
        QCOMPARE(formatScore(fourOfFive.score()), QStringLiteral("0.48000002"));
    }

    // Ordering follows score, while equality also needs the same kind: strong 0.8 is not partial
    // 0.8.
    void confidencesOrderByScore() {
        QVERIFY(MatchConfidence::strong(0.9f) < MatchConfidence::exact());
        QVERIFY(MatchConfidence::partial(0.6f) < MatchConfidence::strong(0.8f));
        QVERIFY(MatchConfidence::none() < MatchConfidence::partial(0.3f));
        QVERIFY(!(MatchConfidence::strong(0.8f) == MatchConfidence::partial(0.8f)));
        QCOMPARE(MatchConfidence::none().score(), 0.0f);
        QCOMPARE(MatchConfidence::exact().score(), 1.0f);
    }

    // Whole values keep one decimal, and other values print the shortest digits that round-trip.
    void scoreText_data() {
        QTest::addColumn<float>("score");
        QTest::addColumn<QString>("text");
        QTest::newRow("exact") << 1.0f << QStringLiteral("1.0");
        QTest::newRow("threshold") << 0.5f << QStringLiteral("0.5");
        QTest::newRow("strong") << 0.9f << QStringLiteral("0.9");
        QTest::newRow("strong by size") << 0.8f << QStringLiteral("0.8");
        QTest::newRow("half of 0.6") << 0.5f * 0.6f << QStringLiteral("0.3");
        QTest::newRow("4/5 of 0.6") << 0.8f * 0.6f << QStringLiteral("0.48000002");
        QTest::newRow("1/3 of 0.6") << (1.0f / 3.0f) * 0.6f << QStringLiteral("0.20000002");
        QTest::newRow("1/7 of 0.6") << (1.0f / 7.0f) * 0.6f << QStringLiteral("0.085714296");
        QTest::newRow("zero") << 0.0f << QStringLiteral("0.0");
    }

    void scoreText() {
        QFETCH(float, score);
        QFETCH(QString, text);
        QCOMPARE(formatScore(score), text);
        // The printed text must parse back to exactly the same float.
        QCOMPARE(text.toFloat(), score);
    }

    void bestMatch_data() {
        QTest::addColumn<std::vector<DisplayProfile>>("profiles");
        QTest::addColumn<DisplayFingerprint>("live");
        QTest::addColumn<int>("chosen"); // -1: no match
        QTest::addColumn<QStringList>("logged");

        const auto dell = display(10, QStringLiteral("DELL U2720Q"), 2560, 1440, 1512);
        auto moved = dell;
        moved.originX = 0;
        const auto home = fingerprint({panel(), dell});
        // %1 is the profile name and %2 the formatted score.
        const QString low = QStringLiteral(
            "DisplayProfileManager: Profile '%1' has low confidence %2 — below threshold 0.5, "
            "treating as no match");

        QTest::newRow("no profiles")
            << std::vector<DisplayProfile>{} << home << -1 << QStringList{};
        // The earlier profile differs only in origin, so it is strong; the later exact one still
        // wins.
        QTest::newRow("exact beats earlier strong")
            << std::vector{profile("Moved", fingerprint({panel(), moved})), profile("Home", home)}
            << home << 1 << QStringList{};
        // Equal scores keep the first profile listed.
        QTest::newRow("equal scores keep the earlier")
            << std::vector{profile("First", home), profile("Second", home)} << home << 0
            << QStringList{};
        // A score of 0.3 is below 0.5, so it is logged and no profile is chosen.
        QTest::newRow("below the threshold is logged and skipped")
            << std::vector{profile("Desk", home)} << fingerprint({panel()}) << -1
            << QStringList{low.arg(QStringLiteral("Desk"), QStringLiteral("0.3"))};
        QTest::newRow("four of five is logged with its score")
            << std::vector{profile("Wall", fingerprint(monitors(0, 5)))}
            << fingerprint(monitors(1, 5)) << -1
            << QStringList{low.arg(QStringLiteral("Wall"), QStringLiteral("0.48000002"))};
        QTest::newRow("five of six passes")
            << std::vector{profile("Wall", fingerprint(monitors(0, 6)))}
            << fingerprint(monitors(0, 5)) << 0 << QStringList{};
        // A profile that shares nothing scores none and is dropped without a log line.
        QTest::newRow("no overlap is not logged")
            << std::vector{profile("Other", fingerprint({display(5, "X", 800, 600)}))} << home << -1
            << QStringList{};
        // The two-argument arg fills %1 and %2 in one pass, so the name's own placeholders are
        // printed as written.
        QTest::newRow("a name with placeholders is logged as it is")
            << std::vector{profile("%2 and %1", home)} << fingerprint({panel()}) << -1
            << QStringList{low.arg(QStringLiteral("%2 and %1"), QStringLiteral("0.3"))};
    }

    void bestMatch() {
        QFETCH(std::vector<DisplayProfile>, profiles);
        QFETCH(DisplayFingerprint, live);
        QFETCH(int, chosen);
        QFETCH(QStringList, logged);
        LogCapture log;
        const auto match = findBestMatch(live, profiles);
        QCOMPARE(log.lines(), logged);
        if (chosen < 0) {
            QVERIFY(!match);
            return;
        }
        QVERIFY(match);
        QCOMPARE(match->profile.id, profiles[static_cast<size_t>(chosen)].id);
        // The reported confidence must equal a fresh comparison of the chosen profile with the
        // live fingerprint.
        QVERIFY(match->confidence == matchConfidence(match->profile.fingerprint, live));
    }

    void suggestedName_data() {
        QTest::addColumn<DisplayFingerprint>("fingerprint");
        QTest::addColumn<QString>("name");
        // Monitors with the same name and size, told apart by id and origin.
        const auto ext = [](quint32 id) {
            return display(id, QStringLiteral("DELL U2720Q"), 2560, 1440, 2000 * id);
        };
        QTest::newRow("laptop only") << fingerprint({panel()}) << QStringLiteral("Laptop Only");
        QTest::newRow("single external") << fingerprint({ext(2)}) << QStringLiteral("DELL U2720Q");
        // With no display listed, the name comes from the count alone.
        QTest::newRow("count one without displays")
            << DisplayFingerprint{1, {}} << QStringLiteral("Single Display");
        QTest::newRow("panel and one monitor")
            << fingerprint({panel(), ext(2)}) << QStringLiteral("Desk Setup");
        QTest::newRow("panel and two monitors")
            << fingerprint({panel(), ext(2), ext(3)}) << QStringLiteral("Desk Setup (3 Displays)");
        QTest::newRow("two monitors")
            << fingerprint({ext(2), ext(3)}) << QStringLiteral("2 Displays");
        // Two built-in panels get no laptop or desk wording, only the count.
        QTest::newRow("two panels")
            << fingerprint({panel(1), panel(2)}) << QStringLiteral("2 Displays");
        QTest::newRow("empty") << fingerprint({}) << QStringLiteral("0 Displays");
    }

    void suggestedName() {
        QFETCH(DisplayFingerprint, fingerprint);
        QFETCH(QString, name);
        QCOMPARE(fingerprint.suggestedName(), name);
    }

    void fingerprintFromScreens() {
        // The unnumbered screen is dropped. Each coordinate is truncated toward zero: 1080.9 →
        // 1080, 1920.6 → 1920, 1200.2 → 1200, 0.7 → 0, −1512.8 → −1512, −0.5 → 0.
        const std::vector<Screen> screens{
            {7u, QStringLiteral("Top"), QRectF(0, 1080.9, 1920.6, 1200.2), false},
            {std::nullopt, QStringLiteral("Without number"), QRectF(-5000, 0, 800, 600), false},
            {3u, QStringLiteral("Bottom"), QRectF(0.7, 0, 1920, 1080), false},
            {9u, QStringLiteral("Left"), QRectF(-1512.8, -0.5, 1512, 982), true},
        };
        const DisplayFingerprint f = DisplayFingerprint::fromScreens(screens);
        QCOMPARE(f.displayCount, 3);
        QCOMPARE(f.displays.size(), 3u);
        // Sorted by originX; the two stacked displays keep the screens list's order.
        QCOMPARE(f.displays[0], display(9, QStringLiteral("Left"), 1512, 982, -1512, 0, true));
        QCOMPARE(f.displays[1], display(7, QStringLiteral("Top"), 1920, 1200, 0, 1080));
        QCOMPARE(f.displays[2], display(3, QStringLiteral("Bottom"), 1920, 1080, 0, 0));
        // No screens give an empty fingerprint with count 0.
        QCOMPARE(DisplayFingerprint::fromScreens({}), fingerprint({}));
    }

    // A new profile takes its times from the clock and starts with auto-apply on.
    void summaryAndProfileCreation() {
        ManualClock clock(QDateTime(QDate(2026, 5, 6), QTime(7, 8, 9), QTimeZone::utc()));
        const auto f =
            fingerprint({panel(), display(2, QStringLiteral("DELL U2720Q"), 2560, 1440)});
        const DisplayProfile p =
            DisplayProfile::make(QStringLiteral("Desk"), f, std::nullopt, clock);
        // Display names are joined with ' + ' in list order.
        QCOMPARE(p.displaySummary(), QStringLiteral("Built-in Display + DELL U2720Q"));
        QVERIFY(p.isAutoApplyEnabled);
        QVERIFY(!p.id.isNull());
        QCOMPARE(p.createdAt.toDateTime(), clock.now());
        // A new profile's last-seen time equals its creation time.
        QCOMPARE(p.lastSeenAt, p.createdAt);
        // With no displays, the summary is empty.
        QCOMPARE(DisplayProfile{}.displaySummary(), QString());
    }
};

QTEST_GUILESS_MAIN(DisplayMatchingTest)
#include "DisplayMatchingTest.moc"
