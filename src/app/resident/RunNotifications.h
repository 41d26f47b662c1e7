// One desktop notification after each run no open view shows (hotkeys, the quick switcher,
// schedules, display profiles, the command line, and the popup's own runs once it has closed),
// with an "Undo" button where the desktop offers buttons. Each replaces the one before, so
// the button always undoes the run it describes.
#pragma once

#include "engine/LayoutEngine.h"

#include <QCoroTask>
#include <QObject>
#include <QUuid>

#include <functional>

namespace tavorin {

class Notifier;
struct UserNotification;

class RunNotifications : public QObject {
    Q_OBJECT
public:
    // `enabled` is asked at the end of each run (the settings switch).
    RunNotifications(LayoutEngine& engine, Notifier& notifier, std::function<bool()> enabled,
                     QObject* parent = nullptr);
    ~RunNotifications() override;

    // Whether an open view shows the end of that layout's run itself.
    void setShownByView(std::function<bool(const QUuid& layoutId)> shown) {
        shownByView_ = std::move(shown);
    }
    // Whether another part reports the end of that layout's run with a notification of its own
    // (the display profiles' automatic runs): one notification per run.
    void setReportedElsewhere(std::function<bool(const QUuid& layoutId)> reported) {
        reportedElsewhere_ = std::move(reported);
    }

    static const QString identifier;
    static const QString undoAction;

    static UserNotification appliedNotification(const QString& layoutName,
                                                const ApplySummary& summary);
    static UserNotification undoneNotification(const QString& layoutName,
                                               const ApplySummary& summary);

private:
    void runFinished(const QUuid& layoutId, const QString& layoutName, const ApplySummary& summary);
    QCoro::Task<> undo();
    QCoro::Task<> post(UserNotification notification);

    LayoutEngine& engine_;
    Notifier& notifier_;
    std::function<bool()> enabled_;
    std::function<bool(const QUuid&)> shownByView_;
    std::function<bool(const QUuid&)> reportedElsewhere_;
    bool undoAsked_ = false; // the undo under way was asked from the notification
};

} // namespace tavorin
