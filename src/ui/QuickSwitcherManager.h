// The quick switcher: a frameless 340 x 420 panel above other windows, summoned by the global
// combination, that lists the saved layouts, filters them as the user types and applies the
// one chosen. Every showing builds a fresh panel, so the search and the marks start empty.
// Only the toggle shows it; the toggle, Escape, the window manager's close and the end of a
// run (after half a second) hide it.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <memory>

class QQmlEngine;
class QQuickView;

namespace tavorin {

class QuickSwitcherViewState;
class UiModels;

class QuickSwitcherManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isVisible READ isVisible NOTIFY isVisibleChanged)

public:
    static constexpr QSize panelSize{340, 420};
    static constexpr int prepareDelayMs = 200;

    explicit QuickSwitcherManager(UiModels& models, QObject* parent = nullptr);
    ~QuickSwitcherManager() override;

    bool isVisible() const;
    // The panel shown now, or null.
    QQuickView* panel() const;
    QuickSwitcherViewState* viewState() const;

    // Makes the next panel ahead of the press that shows it (fresh, never shown); the
    // application calls it once it has started, and it runs again after each hiding.
    void prepare();
    void show();
    void hide();
    // The global combination: hides the panel when it is on screen, else shows a new one.
    void toggle();

Q_SIGNALS:
    void isVisibleChanged();

private:
    struct Built {
        QPointer<QQuickView> panel;
        QPointer<QuickSwitcherViewState> state;
    };
    void drop(Built& built);

    UiModels& models_;
    // One engine for every panel, so the panel's QML is compiled once.
    std::unique_ptr<QQmlEngine> engine_;
    Built current_;
    Built next_;
};

// Where the panel goes on a screen: centred horizontally, its lower edge 50 points above the
// screen's middle, kept inside the part of the screen that panels leave free. On a short
// screen, where that would touch the top, it sits a fifth of the way down the free part, as a
// command palette does.
QPoint quickSwitcherPosition(const QRect& screen, const QRect& available,
                             QSize panel = QuickSwitcherManager::panelSize);

} // namespace tavorin
