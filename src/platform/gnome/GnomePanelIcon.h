// Tavorin's icon in GNOME Shell's top bar, shown by Tavorin's extension while this process
// runs (the extension hides it when Tavorin leaves the bus): a click asks for the popup at the
// icon; the icon's menu opens it or quits.
#pragma once

#include "platform/gnome/GnomeShellBridge.h"

#include <QObject>
#include <QRect>

namespace tavorin {

class GnomePanelIcon : public QObject {
    Q_OBJECT

public:
    explicit GnomePanelIcon(GnomeShellBridge& bridge, QObject* parent = nullptr);

    // Asks the extension to show the icon with a menu of these (translated) labels; false when
    // it could not.
    bool show(const QString& openLabel, const QString& quitLabel);
    // Below the icon's middle, where the last click was.
    QRect anchor() const { return anchor_; }

Q_SIGNALS:
    void toggleRequested(const QRect& anchor);
    void openRequested(const QRect& anchor);
    void quitRequested();

private:
    GnomeShellBridge& bridge_;
    QRect anchor_;
};

} // namespace tavorin
