// The tray popup's window: frameless, 350 x 340, above other windows, closed by a click
// outside it (it loses activation), by Escape once nothing inside is open (EscapeLayer) and
// by a second click on the tray icon. It is a tool window rather than a Qt popup so that
// screen readers see it.
#pragma once

#include <QElapsedTimer>
#include <QQuickView>

namespace tavorin {

class UiModels;

class PopupWindow : public QQuickView {
    Q_OBJECT
public:
    static constexpr QSize popupSize{350, 340};

    explicit PopupWindow(UiModels& models, QWindow* parent = nullptr);

    // Whether the QML loaded; errors() says why not.
    bool isReady() const;

    // Shows the popup at `anchor` (the tray icon's rectangle, or the pointer), or closes it.
    void toggleAt(const QRect& anchor);
    void showAt(const QRect& anchor);
    void closePopup();

    // While one of these lives (a file dialog or an alert is up), losing activation does not
    // close the popup.
    class KeepOpen {
    public:
        explicit KeepOpen(PopupWindow* popup);
        ~KeepOpen();
        KeepOpen(const KeepOpen&) = delete;
        KeepOpen& operator=(const KeepOpen&) = delete;

    private:
        PopupWindow* popup_;
    };

    // While the popup's own run applies and its result shows, the restored windows taking the
    // activation do not close it; once released, a popup that is no longer active closes.
    void holdOpenForRun();
    void releaseRunHold();

    // Runs a QML function of the popup's root, such as openNewLayoutSheet.
    void invokeOnRoot(const char* function);

Q_SIGNALS:
    void shown();
    void closed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    void activeChanged();

    int keepOpen_ = 0;
    int runHolds_ = 0;
    // When the popup last closed because it lost activation: a click on the tray icon closes
    // it that way just before the click itself arrives, and must not open it again.
    QElapsedTimer closedOnDeactivation_;
};

// Registers the symbol images with an engine; every engine that shows the interface needs it.
void installSymbolImages(QQmlEngine& engine);

} // namespace tavorin
