// The layout store: the one list of saved layouts, loaded from the preferences file at
// construction and written back half a second after the last change; the last applied layout
// and the short list of recently applied ones.
#pragma once

#include "model/Layout.h"

#include <QList>
#include <QObject>
#include <QTimer>
#include <QUuid>

#include <optional>
#include <vector>

namespace tavorin {

class Clock;
class Preferences;

struct LayoutsImport {
    bool ok = false;
    qsizetype count = 0; // layouts added
    QString error;       // why the document was refused, when not ok
};

class AppState : public QObject {
    Q_OBJECT
public:
    static constexpr int saveDelayMs = 500;
    static constexpr qsizetype maxRecentlyApplied = 5;

    AppState(Preferences& prefs, const Clock& clock, QObject* parent = nullptr);

    const std::vector<Layout>& layouts() const { return layouts_; }
    // Replaces the whole list, for edits in place such as reordering or exclusions.
    void setLayouts(std::vector<Layout> layouts);

    void addLayout(const Layout& layout);
    void removeLayout(const Layout& layout);
    void updateLayout(Layout layout);
    void renameLayout(const QUuid& id, const QString& name);
    void setHotkey(const QUuid& id, const std::optional<QString>& hotkey,
                   std::optional<quint64> modifiers, std::optional<quint16> keyCode);
    void duplicateLayout(const Layout& source);
    std::optional<Layout> layoutWithId(const QUuid& id) const;

    void markApplied(const QUuid& id);
    std::optional<QUuid> lastAppliedLayoutId() const { return lastAppliedLayoutId_; }
    void setLastAppliedLayoutId(std::optional<QUuid> id);
    const QList<QUuid>& recentlyAppliedIds() const { return recentlyAppliedIds_; }

    // Whether the debounced save is waiting to run.
    bool savePending() const { return saveTimer_.isActive(); }

    // Both write at once and say whether the value reached the file.
    bool saveLayouts();
    bool saveRecent();

    std::optional<QByteArray> exportLayouts() const;
    LayoutsImport importLayouts(const QByteArray& document);

    // Why the stored list could not be read at construction, or empty. Until the list is
    // changed, saves leave that stored value alone.
    QString loadError() const { return loadError_; }
    // Where a copy of that unreadable value was kept, or empty.
    QString unreadableCopyPath() const { return unreadableCopyPath_; }

Q_SIGNALS:
    void layoutsChanged();
    void lastAppliedLayoutIdChanged();
    void recentlyAppliedIdsChanged();

private:
    void loadLayouts();
    void loadRecent();
    void keepCopyOfUnreadable(const QByteArray& bytes);
    void layoutsWereChanged();
    Layout* firstWithId(const QUuid& id);

    Preferences& prefs_;
    const Clock& clock_;
    std::vector<Layout> layouts_;
    std::optional<QUuid> lastAppliedLayoutId_;
    QList<QUuid> recentlyAppliedIds_;
    QTimer saveTimer_;
    QString loadError_;
    QString unreadableCopyPath_;
    bool keepStoredValue_ = false;
};

} // namespace tavorin
