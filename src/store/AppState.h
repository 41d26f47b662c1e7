// The layout store: the one list of saved layouts, loaded from the preferences file at
// construction; each change is stored half a second after the last one as the edit it was (see
// StoredList), so changes other processes stored meanwhile are kept. Also the last applied
// layout and the short list of recently applied ones.
#pragma once

#include "model/Layout.h"
#include "store/StoredList.h"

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
    // Not stored yet only because another process holds the file's lock: the layouts are
    // kept and stored once it lets go.
    bool waitsForLock = false;
};

class AppState : public QObject {
    Q_OBJECT
public:
    static constexpr int saveDelayMs = 500;
    static constexpr qsizetype maxRecentlyApplied = 5;

    AppState(Preferences& prefs, const Clock& clock, QObject* parent = nullptr);

    const std::vector<Layout>& layouts() const { return list_.items(); }
    // Replaces the whole list, for edits in place such as reordering or exclusions. Stored as
    // that edit of the list as it is then: layouts others added since stay, at the end.
    void setLayouts(std::vector<Layout> layouts);

    // The menu's drag and drop: the layout `id` takes the place of `targetId`.
    void moveLayout(const QUuid& id, const QUuid& targetId);
    // Excludes the application from the layout's application, or includes it again; an edit in
    // place, without a new updatedAt. An empty set is stored as none.
    void toggleExcludedApp(const QUuid& id, const QString& bundleId);
    // The same for one window of the layout, by the window's id; in place, like the above.
    void toggleExcludedWindow(const QUuid& id, const QUuid& windowId);

    void addLayout(const Layout& layout);
    void removeLayout(const Layout& layout);
    // Takes back an addition that could not be stored, so that no later save stores it.
    void withdrawLayout(const QUuid& id);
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

    // Both write at once and say whether the value reached the file; lastSaveError() says why
    // not.
    bool saveLayouts();
    bool saveRecent();
    QString lastSaveError() const { return lastSaveError_; }
    // The last save failed only because another process holds the file's lock; the changes
    // are kept and stored once it lets go.
    bool lastSaveWaitsForLock() const { return lastSaveLocked_; }

    // Each change of the list is named until it is stored. The newest one made: compare it
    // before and after a call to learn the call's own.
    using ChangeId = StoredList<Layout>::EditId;
    ChangeId lastChange() const { return list_.lastEditId(); }
    // Takes back a change not stored yet, as though it had never been made, for a caller told
    // it failed: no later save stores it. Changes made after it stay. `what` names it in the
    // log.
    void takeBack(ChangeId change, const QString& what);

    // Reads the stored list again, keeping the changes not stored yet on top of it, for when
    // another process changed the file.
    void reloadLayouts();

    std::optional<QByteArray> exportLayouts() const;
    // Appends the layouts of a document and stores them at once. A layout whose id is saved
    // already (or comes twice in the document) is added with a new id; the saved one stays as
    // it is. A document that would make the stored list too large to read back is refused and
    // nothing changes.
    LayoutsImport importLayouts(const QByteArray& document);

    // Why the stored list could not be read at construction, or empty. Until the list is
    // changed, saves leave that stored value alone.
    QString loadError() const { return list_.loadError(); }
    // Where a copy of that unreadable value was kept, or empty.
    QString unreadableCopyPath() const { return list_.unreadableCopyPath(); }

Q_SIGNALS:
    void layoutsChanged();
    void lastAppliedLayoutIdChanged();
    void recentlyAppliedIdsChanged();

private:
    void loadLayouts();
    void loadRecent();
    // Records a change of the list and starts the debounced save.
    ChangeId change(StoredList<Layout>::Edit edit);
    bool knows(const QUuid& id) const;

    Preferences& prefs_;
    const Clock& clock_;
    StoredList<Layout> list_;
    std::optional<QUuid> lastAppliedLayoutId_;
    QList<QUuid> recentlyAppliedIds_;
    QTimer saveTimer_;
    QString lastSaveError_;
    bool lastSaveRefused_ = false; // the content was refused, not the disk
    bool lastSaveLocked_ = false;
};

} // namespace tavorin
