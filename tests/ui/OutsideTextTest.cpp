// Text from outside (an imported file, other programs, the desktop) in every view that shows
// it: drawn as written. Markup in a name must not load pictures, make links or change the type.
#include "AccessibleTree.h"
#include "LocalHttpServer.h"
#include "PictureLook.h"
#include "ScheduleFixtures.h"
#include "UiFixture.h"

#include "displays/DisplayProfileManager.h"
#include "engine/PermissionsManager.h"
#include "model/LayoutJson.h"
#include "triggers/KeyCombination.h"
#include "ui/PopupWindow.h"
#include "ui/QuickSwitcherManager.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

using namespace tavorin;
using namespace tavorin::test;

namespace {

// `what` followed by a picture on the test's server, bold type and a link.
QString markup(const LocalHttpServer& server, const QString& what) {
    return what + QStringLiteral("<img src=\"%1\"><b>B</b><a href=\"%2\">link</a>")
                      .arg(server.url(QStringLiteral("/%1.png").arg(what)).toString(),
                           server.url(QStringLiteral("/link")).toString());
}

// The text items of a window (its popups included) that would read their text as markup.
QStringList markupReaders(QQuickWindow& window) {
    QStringList found;
    const auto visit = [&](const auto& self, QQuickItem* item) -> void {
        if (item->inherits("QQuickText") && item->isVisible() &&
            item->property("text").toString().contains(u'<') &&
            item->property("textFormat").toInt() != Qt::PlainText)
            found << item->property("text").toString();
        for (QQuickItem* child : item->childItems())
            self(self, child);
    };
    visit(visit, window.contentItem());
    return found;
}

// Waits until a picture of the window's own engine asked for `path` reached the server: the
// pictures the window's text asked for before went out ahead of it.
bool requestedAfterTheWindowsPictures(QQuickView& window, LocalHttpServer& server,
                                      const QString& path) {
    QQmlComponent component(window.engine());
    component.setData(QStringLiteral("import QtQuick\nImage { source: \"%1\" }")
                          .arg(server.url(path).toString())
                          .toUtf8(),
                      QUrl());
    std::unique_ptr<QObject> image(component.create());
    return image && QTest::qWaitFor([&] { return server.requested().contains(path); });
}

// A picture of what the window shows, for whoever looks, when TAVORIN_SHOTS names a folder.
void keepPicture(QQuickWindow& window, const QString& name) {
    const QString folder = qEnvironmentVariable("TAVORIN_SHOTS");
    if (!folder.isEmpty())
        window.grabWindow().save(folder + u'/' + name + QStringLiteral(".png"));
}

bool hasNamed(QWindow& window, QAccessible::Role role, const QString& name) {
    return QTest::qWaitFor([&] { return findAccessible(window, role, name) != nullptr; });
}

} // namespace

class OutsideTextTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(pinPictureLook()); }

    void markupInImportedNamesIsShownAsWritten() {
        LocalHttpServer server;
        const QString layoutName = markup(server, QStringLiteral("Layout"));
        const QString appName = markup(server, QStringLiteral("App"));
        const QString displayName = markup(server, QStringLiteral("Display"));
        const QString profileName = markup(server, QStringLiteral("Profile"));
        const QString scheduleName = markup(server, QStringLiteral("Schedule"));

        UiFixture ui;
        QTRY_VERIFY(ui.daemon->permissions().isGranted());
        ui.desktop.setScreens({Screen{1u, displayName, QRectF(0, 0, 1512, 982), true}});
        Layout imported = threeLayouts()[0];
        imported.name = layoutName;
        imported.windows[0].appName = appName;
        imported.monitorConfig.description = displayName;
        imported.hotkey = markup(server, QStringLiteral("Hotkey"));
        imported.hotkeyModifiers = modifierFlag::control | modifierFlag::shift;
        imported.hotkeyKeyCode = 4;
        ui.nextPath = ui.dir.filePath(QStringLiteral("markup.json"));
        QFile file(ui.nextPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(encodeLayouts({imported}).bytes);
        file.close();

        ShownPopup popup(ui);
        QVERIFY(pressButton(popup.window, QStringLiteral("Import")));
        QCOMPARE(ui.store().layouts().size(), size_t(1));
        const QUuid id = ui.store().layouts()[0].id;
        ui.daemon->displays().createProfile(profileName, id);
        ui.schedules()->setEnabled(true);
        ui.schedules()->addSchedule(makeSchedule(scheduleName, id, 9, 17));

        // The card, expanded with its applications and its display profiles.
        QVERIFY(hasNamed(popup.window, QAccessible::ListItem, layoutName));
        QVERIFY(pressButton(popup.window, QStringLiteral("Expand ") + layoutName));
        QVERIFY(QTest::qWaitFor(
            [&] { return pressButton(popup.window, QStringLiteral("Apps in this layout")); }));
        QVERIFY(hasNamed(popup.window, QAccessible::ListItem, appName));
        QVERIFY(pressButton(popup.window, profileName));
        QVERIFY(hasNamed(popup.window, QAccessible::Button, QStringLiteral("Done")));
        QVERIFY2(markupReaders(popup.window).isEmpty(),
                 qPrintable(markupReaders(popup.window).join(u'\n')));
        keepPicture(popup.window, QStringLiteral("outside-text-card"));

        // The new-profile sheet lists the layouts and names the displays.
        popup.window.invokeOnRoot("openNewProfileSheet");
        QVERIFY(QTest::qWaitFor([&] { return findRadioButton(popup.window, layoutName); }));
        QVERIFY2(markupReaders(popup.window).isEmpty(),
                 qPrintable(markupReaders(popup.window).join(u'\n')));
        QVERIFY(pressButton(popup.window, QStringLiteral("Cancel")));

        // The schedule page: the schedule's row, and the form's choice of layouts, opened.
        QVERIFY(
            QTest::qWaitFor([&] { return pressButton(popup.window, QStringLiteral("Schedule")); }));
        QVERIFY(hasNamed(popup.window, QAccessible::ListItem, scheduleName));
        QVERIFY(pressButton(popup.window, QStringLiteral("Add Schedule")));
        QAccessibleInterface* choice = nullptr;
        QVERIFY(QTest::qWaitFor([&] {
            return (choice = findAccessible(popup.window, QAccessible::ComboBox,
                                            QStringLiteral("Layout")));
        }));
        QObject* choices = choice->object()->property("popup").value<QObject*>();
        QVERIFY(choices);
        QVERIFY(QMetaObject::invokeMethod(choices, "open"));
        QVERIFY(QTest::qWaitFor([&] { return choices->property("opened").toBool(); }));
        QVERIFY2(markupReaders(popup.window).isEmpty(),
                 qPrintable(markupReaders(popup.window).join(u'\n')));
        keepPicture(popup.window, QStringLiteral("outside-text-schedule-form"));
        QVERIFY(requestedAfterTheWindowsPictures(popup.window, server, QStringLiteral("/popup")));

        // The quick switcher.
        QuickSwitcherManager switcher(*ui.models);
        switcher.show();
        QVERIFY(hasNamed(*switcher.panel(), QAccessible::ListItem, layoutName));
        QVERIFY2(markupReaders(*switcher.panel()).isEmpty(),
                 qPrintable(markupReaders(*switcher.panel()).join(u'\n')));
        keepPicture(*switcher.panel(), QStringLiteral("outside-text-switcher"));
        QVERIFY(requestedAfterTheWindowsPictures(*switcher.panel(), server,
                                                 QStringLiteral("/switcher")));

        QCOMPARE(server.requested(), (QStringList{"/popup", "/switcher"}));
    }
};

QTEST_MAIN(OutsideTextTest)
#include "OutsideTextTest.moc"
