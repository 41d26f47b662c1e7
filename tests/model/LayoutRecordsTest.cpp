// Derived operations of the layout records: included windows, application names and the
// comparison of saved displays with the live ones.
#include "model/Layout.h"
#include "support/Clock.h"

#include <QTest>
#include <QTimeZone>

using namespace tavorin;

namespace {

// Builds a window record with a fresh random id and a fixed frame, so two calls with the same
// bundle and name still differ by id; only the bundle and name vary between test windows.
WindowInfo window(const QString& bundle, const QString& name) {
    WindowInfo w;
    w.id = QUuid::createUuid();
    w.appBundleId = bundle;
    w.appName = name;
    w.frame = QRectF(10, 20, 300, 200);
    return w;
}

// Builds a display configuration whose count is the number of size pairs, with resolutions kept in
// the given order and a description of the names joined by " + "; the name list need not match the
// sizes in length.
MonitorConfiguration config(std::vector<std::pair<qint64, qint64>> sizes, QStringList names) {
    MonitorConfiguration c;
    c.displayCount = static_cast<qint64>(sizes.size());
    std::vector<DisplayResolution> resolutions;
    for (auto [w, h] : sizes)
        resolutions.push_back({w, h});
    c.displayResolutions = resolutions;
    c.displayNames = names;
    c.description = names.join(QStringLiteral(" + "));
    return c;
}

} // namespace

// Registering the type lets QTest data columns and QFETCH carry MonitorConfiguration values
// between the table and the test.
Q_DECLARE_METATYPE(tavorin::MonitorConfiguration)

class LayoutRecordsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Both layouts are made at the same manual clock reading, so their ids must differ while each
    // one's created and updated times equal that reading; the optional hotkey fields and the
    // exclusion set must start absent.
    void makeGivesFreshIdentityAndEqualTimestamps() {
        ManualClock clock(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), QTimeZone::utc()));
        const Layout a =
            Layout::make(QStringLiteral("Work"), QStringLiteral("star"), {}, {}, clock);
        const Layout b =
            Layout::make(QStringLiteral("Work"), QStringLiteral("star"), {}, {}, clock);
        QVERIFY(a.id != b.id);
        QCOMPARE(a.createdAt, a.updatedAt);
        QCOMPARE(a.createdAt.toDateTime(), clock.now());
        QVERIFY(!a.hotkey && !a.hotkeyModifiers && !a.hotkeyKeyCode && !a.excludedAppBundleIds);
    }

    void includedWindowsSkipsExcludedApplications() {
        Layout layout;
        layout.windows = {window("a", "A"), window("b", "B"), window("a", "A")};
        // With no exclusion set, all three windows are included and the duplicate "a" window is
        // kept.
        QCOMPARE(layout.includedWindows().size(), 3u);
        // A present but empty set must behave like an absent one.
        layout.excludedAppBundleIds = QSet<QString>{};
        QCOMPARE(layout.includedWindows().size(), 3u);
        // Excluding "a" removes both of its windows, leaving only the "b" window.
        layout.excludedAppBundleIds = QSet<QString>{QStringLiteral("a")};
        const auto included = layout.includedWindows();
        QCOMPARE(included.size(), 1u);
        QCOMPARE(included[0].appBundleId, QStringLiteral("b"));
    }

    void appNamesAreDistinctAndInScalarOrder() {
        Layout layout;
        // "e" + combining acute and the precomposed letter are one name after normalisation;
        // U+1F600 sorts after U+FF21 by scalar value though not by UTF-16 unit.
        for (const QString& name :
             {QStringLiteral("Beta"), QStringLiteral("Alpha"), QStringLiteral("Beta"),
              QStringLiteral("alpha"), QString::fromUtf8("e\xCC\x81"),
              QString::fromUtf8("\xC3\xA9"), QString::fromUtf8("\xF0\x9F\x98\x80"),
              QString::fromUtf8("\xEF\xBC\xA1")})
            layout.windows.push_back(window("x", name));
        // Duplicate "Beta" appears once, "alpha" stays apart from "Alpha" because comparison is
        // case-sensitive, and only the precomposed spelling of the equal pair remains.
        const QStringList expected = {
            QStringLiteral("Alpha"),           QStringLiteral("Beta"),
            QStringLiteral("alpha"),           QString::fromUtf8("\xC3\xA9"),
            QString::fromUtf8("\xEF\xBC\xA1"), QString::fromUtf8("\xF0\x9F\x98\x80")};
        QCOMPARE(layout.appNames(), expected);
    }

    // The rows expect a match when the display counts agree and the sets of distinct resolutions
    // agree, ignoring order and names: for example, saved {1920x1080, 1920x1080, 2560x1440} and
    // live {1920x1080, 2560x1440, 2560x1440} both have count 3 and the set {1920x1080, 2560x1440},
    // so they match.
    void matchesDisplays_data() {
        QTest::addColumn<MonitorConfiguration>("saved");
        QTest::addColumn<MonitorConfiguration>("live");
        QTest::addColumn<bool>("matches");
        const auto a = QStringLiteral("A"), b = QStringLiteral("B"), c = QStringLiteral("C");
        QTest::newRow("identical")
            << config({{1920, 1080}}, {a}) << config({{1920, 1080}}, {a}) << true;
        QTest::newRow("names reordered") << config({{1920, 1080}, {2560, 1440}}, {a, b})
                                         << config({{2560, 1440}, {1920, 1080}}, {b, a}) << true;
        QTest::newRow("resolutions reordered, names differ")
            << config({{1920, 1080}, {2560, 1440}}, {a, b})
            << config({{2560, 1440}, {1920, 1080}}, {c, a}) << true;
        QTest::newRow("repeated resolutions collapse")
            << config({{1920, 1080}, {1920, 1080}, {2560, 1440}}, {a, b, c})
            << config({{1920, 1080}, {2560, 1440}, {2560, 1440}}, {c, c, c}) << true;
        QTest::newRow("different resolution set")
            << config({{1920, 1080}, {1920, 1080}}, {a, b})
            << config({{1920, 1080}, {2560, 1440}}, {c, a}) << false;
        QTest::newRow("display count differs")
            << config({{1920, 1080}}, {a}) << config({{1920, 1080}, {1920, 1080}}, {a, a}) << false;
        // A saved configuration whose optional lists are absent must not match, even though its
        // count and the live display agree.
        MonitorConfiguration bare = config({{1920, 1080}}, {a});
        bare.displayResolutions.reset();
        bare.displayNames.reset();
        QTest::newRow("saved without optional lists")
            << bare << config({{1920, 1080}}, {a}) << false;
    }

    // Each row places the saved configuration on a fresh layout and compares it against the live
    // one.
    void matchesDisplays() {
        QFETCH(MonitorConfiguration, saved);
        QFETCH(MonitorConfiguration, live);
        QFETCH(bool, matches);
        Layout layout;
        layout.monitorConfig = saved;
        QCOMPARE(layout.matchesDisplays(live), matches);
    }

    void equalityComparesFramesExactly() {
        WindowInfo a = window("a", "A");
        WindowInfo b = a;
        QCOMPARE(a, b);
        // A shift of 1e-9 must break equality, so frames are compared without tolerance.
        b.frame.moveLeft(a.frame.x() + 1e-9);
        QVERIFY(!(a == b));
        // Resetting b to a copy ensures only the next changed field differs.
        b = a;
        b.isOtherSpace = false;
        QVERIFY(!(a == b)); // absent and false differ
    }
};

// Runs the tests without a GUI application object; the moc include is needed because the Q_OBJECT
// class is declared in this file.
QTEST_GUILESS_MAIN(LayoutRecordsTest)
#include "LayoutRecordsTest.moc"
