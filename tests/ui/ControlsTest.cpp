// The interface's own controls, each drawn once in a window of its own: they keep to the
// theme's colours in light and dark, read well where they are filled, show a focus ring and
// write in the application's font.
#include "AccessibleTree.h"
#include "ControlShades.h"
#include "PictureLook.h"

#include "ui/AppPalette.h"
#include "ui/PopupWindow.h"

#include <QFontInfo>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace tavorin;
using namespace tavorin::test;

namespace {

// One of each control, in each of the states views use.
const char* const controlsScene = R"(
import QtQuick
import QtQuick.Window
import Tavorin.Ui
Window {
    width: 360
    height: 150
    color: Theme.background
    Grid {
        x: 10; y: 10
        columns: 3
        spacing: 10
        DialogButton { objectName: "bordered button"; text: "Cancel" }
        DialogButton { objectName: "filled button"; text: "Save"; highlighted: true }
        FilledButton { objectName: "filled action"; text: "Save Layout"; symbol: "plus" }
        ActionButton { objectName: "plain action"; text: "Settings"; symbol: "gear" }
        PlainTextField { objectName: "text field"; width: 110; placeholderText: "Name" }
        PlainComboBox { objectName: "choice"; width: 90; model: ["Coding", "Reading"] }
        ToggleSwitch { objectName: "switch off"; Accessible.name: "off" }
        ToggleSwitch { objectName: "switch on"; checked: true; Accessible.name: "on" }
        HotkeyRecorderField {
            objectName: "recorder"
            width: 110; height: 30
            currentHotkey: "Super+Alt+1"
        }
    }
}
)";

// Builds the controls scene in its own engine, shows it at (0, 0) and waits for the first frame.
// window stays null when the QML fails to create, and the tests check this before using it.
struct ControlsWindow {
    QQmlEngine engine;
    // Declared after the engine, so it is destroyed before the engine that created it.
    std::unique_ptr<QQuickWindow> window;

    ControlsWindow() {
        installSymbolImages(engine);
        QQmlComponent component(&engine);
        component.setData(controlsScene, QUrl(QStringLiteral("qrc:/ControlsTest.qml")));
        window.reset(qobject_cast<QQuickWindow*>(component.create()));
        if (!window) {
            qWarning() << component.errorString();
            return;
        }
        // The spy is connected before show so the first frameSwapped cannot be missed. The wait
        // lasts up to five seconds.
        QSignalSpy drawn(window.get(), &QQuickWindow::frameSwapped);
        window->setPosition(0, 0);
        window->show();
        drawn.wait(5000);
    }
    QQuickItem* control(const QString& name) const {
        // Null when the scene failed or when no item carries that objectName.
        return window ? window->findChild<QQuickItem*>(name) : nullptr;
    }
    QImage grab() {
        // Lets queued events be handled before the window is rendered into an image.
        QCoreApplication::processEvents();
        return window->grabWindow();
    }
};

// A palette that makes only the window and its text dark, as some desktops' dark schemes do:
// a control drawn from the other roles stays light in it.
QPalette darkWindowOnlyPalette() {
    // Starts from the light palette and changes only Window and WindowText, in the active and
    // inactive groups. The disabled group and every other role keep their light colours.
    QPalette palette = lightPalette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Window, QColor(0x2a, 0x2a, 0x2e));
        palette.setColor(group, QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    }
    return palette;
}

// Restores the light palette the pictures start from, whatever the test ends with.
struct PaletteFor {
    // Sets the palette for the whole application for as long as this object lives.
    explicit PaletteFor(const QPalette& palette) { QGuiApplication::setPalette(palette); }
    // Restoring in the destructor also covers a test that returns early from a failed QVERIFY.
    ~PaletteFor() { QGuiApplication::setPalette(lightPalette()); }
};

void findFocusRings(QQuickItem* item, QList<QQuickItem*>& rings) {
    for (QQuickItem* child : item->childItems()) {
        // Class names of QML-declared types start with the type name, so this collects every
        // FocusRing instance at any depth under the item.
        if (QString::fromLatin1(child->metaObject()->className()).startsWith(u"FocusRing"))
            rings << child;
        findFocusRings(child, rings);
    }
}

} // namespace

class ControlsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(pinPictureLook()); }

    void thePicture() {
        ControlsWindow controls;
        QVERIFY(controls.window);
        compareGrabLightAndDark(*controls.window, QStringLiteral("controls"));
    }

    // Two rows: the full dark palette, and a light palette with only its window colours darkened.
    void noControlIsLightInADarkTheme_data() {
        QTest::addColumn<QPalette>("palette");
        QTest::newRow("the dark palette") << darkPalette();
        QTest::newRow("a dark window in a light palette") << darkWindowOnlyPalette();
    }
    void noControlIsLightInADarkTheme() {
        QFETCH(QPalette, palette);
        // Declared before the window, so the window is destroyed while this palette still applies,
        // and the light palette is restored afterwards.
        PaletteFor dark(palette);
        ControlsWindow controls;
        QVERIFY(controls.window);
        // Exactly one showing editable-text node must be reachable, so an empty light list below
        // cannot come from a tree the walk never reached.
        QVERIFY(accessibleOfRole(*controls.window, QAccessible::EditableText).size() == 1);
        const QStringList light = lightControls(*controls.window, controls.grab());
        // On failure the message lists every light control, one per line.
        QVERIFY2(light.isEmpty(), qPrintable(light.join(u'\n')));
    }

    // Text on a fill, as "Theme" expressions: every pair the controls draw, in light and dark.
    void filledTextReadsAtAALevel_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("fill");
        const QString onFill = QStringLiteral("Theme.onFill");
        // Three fills times three states (plain, hovered, pressed) give nine rows. Three fixed
        // pairs follow, making twelve rows, each checked in both palettes.
        for (const char* fill : {"accentFill", "dangerFill", "accentFillDeep"}) {
            for (const char* state : {"false, false", "true, false", "false, true"}) {
                // For example "Theme.fillState(Theme.dangerFill, true, false)", under the row name
                // "white on dangerFill (hovered, pressed: true, false)".
                const QString expression =
                    QStringLiteral("Theme.fillState(Theme.%1, %2)").arg(fill, state);
                QTest::addRow("white on %s (hovered, pressed: %s)", fill, state)
                    << onFill << expression;
            }
        }
        QTest::newRow("the apply button")
            << QStringLiteral("Theme.accentOnDark") << QStringLiteral("Theme.darkPurple");
        QTest::newRow("the active apply button")
            << QStringLiteral("Theme.greenOnDark") << QStringLiteral("Theme.darkGreen");
        QTest::newRow("a selected day")
            << QStringLiteral("Theme.onFill") << QStringLiteral("Theme.accentFill");
    }
    void filledTextReadsAtAALevel() {
        QFETCH(QString, text);
        QFETCH(QString, fill);
        // Each palette is set before a fresh engine evaluates the pair, so the Theme values are
        // read under that palette.
        for (const QPalette& palette : {lightPalette(), darkPalette()}) {
            PaletteFor scheme(palette);
            QQmlEngine engine;
            installSymbolImages(engine);
            QQmlComponent component(&engine);
            // The two expressions become the colour properties of a small QML object, so QML
            // evaluates them and they are read back as QColor.
            component.setData(QStringLiteral("import QtQuick\nimport Tavorin.Ui\n"
                                             "QtObject { property color text: %1; "
                                             "property color fill: %2 }")
                                  .arg(text, fill)
                                  .toUtf8(),
                              QUrl(QStringLiteral("qrc:/Pair.qml")));
            std::unique_ptr<QObject> pair(component.create());
            QVERIFY2(pair, qPrintable(component.errorString()));
            const QColor textColour = pair->property("text").value<QColor>();
            const QColor fillColour = pair->property("fill").value<QColor>();
            // The fill must be opaque, since the contrast ratio is defined here for opaque colours
            // only.
            QCOMPARE(fillColour.alphaF(), 1.0);
            const double ratio = contrastRatio(textColour, fillColour);
            // 4.5:1 is the WCAG AA minimum for normal text. The message gives both colours, the
            // ratio and the palette that failed.
            QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1 on %2: %3:1 (%4)")
                                                  .arg(textColour.name(), fillColour.name())
                                                  .arg(ratio, 0, 'f', 2)
                                                  .arg(isDarkPalette(palette) ? "dark" : "light")));
        }
    }

    void everyControlShowsItsFocusRing_data() {
        QTest::addColumn<QString>("name");
        // Eight of the nine controls in the scene; "switch on" is not among them.
        for (const char* name : {"bordered button", "filled button", "filled action",
                                 "plain action", "text field", "choice", "switch off", "recorder"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void everyControlShowsItsFocusRing() {
        QFETCH(QString, name);
        ControlsWindow controls;
        QQuickItem* control = controls.control(name);
        QVERIFY(control);
        QList<QQuickItem*> rings;
        findFocusRings(control, rings);
        // Exactly one ring per control, hidden until the control takes focus.
        QCOMPARE(rings.size(), 1);
        QVERIFY(!rings[0]->isVisible());
        // The recorder is put into recording through its start method. Every other control gets
        // keyboard focus as Tab would give it.
        if (name == u"recorder")
            QMetaObject::invokeMethod(control, "start");
        else
            control->forceActiveFocus(Qt::TabFocusReason);
        // The ring must be visible right away, with no wait for further events.
        QVERIFY(rings[0]->isVisible());
    }

    // The recorder once wrote in a family the machine may not have, and got a serif.
    void everyTextIsInTheApplicationFont() {
        ControlsWindow controls;
        QVERIFY(controls.window);
        // QFontInfo resolves the family actually used, so a requested family that is missing on
        // the machine shows up as its fallback.
        const QString family = QFontInfo(QGuiApplication::font()).family();
        QStringList others;
        const auto texts = controls.window->findChildren<QQuickItem*>();
        for (QQuickItem* item : texts) {
            const QVariant font = item->property("font");
            // Only visible items that have both a font and a text property are checked.
            if (!item->isVisible() || !font.isValid() || item->property("text").isNull())
                continue;
            const QString used = QFontInfo(font.value<QFont>()).family();
            if (used != family)
                others << item->property("text").toString() + QStringLiteral(": ") + used;
        }
        QVERIFY2(others.isEmpty(), qPrintable(others.join(u'\n')));
    }
};

QTEST_MAIN(ControlsTest)
#include "ControlsTest.moc"
