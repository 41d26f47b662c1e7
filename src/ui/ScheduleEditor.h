// The scheduling page's side of the schedules: the feature switch, the list and the add form,
// over the session's schedule manager. The manager is looked up when the page is shown rather
// than when the interface is made, so opening the popup does not start schedules early.
#pragma once

#include "triggers/ScheduleManager.h"
#include "ui/ScheduleForm.h"
#include "ui/ScheduleListModel.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace tavorin {

class AppState;

class ScheduleEditor : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The schedule editor comes from the running Tavorin.")
    // Whether this session has schedules at all.
    Q_PROPERTY(bool available READ available NOTIFY availableChanged)
    Q_PROPERTY(bool isEnabled READ isEnabled WRITE setEnabled NOTIFY isEnabledChanged)
    Q_PROPERTY(tavorin::ScheduleListModel* list READ list CONSTANT)
    Q_PROPERTY(tavorin::ScheduleForm* form READ form CONSTANT)

public:
    using ManagerLookup = std::function<ScheduleManager*()>;

    ScheduleEditor(AppState& store, ManagerLookup lookup, QObject* parent = nullptr);
    ~ScheduleEditor() override;

    bool available() const { return manager_ != nullptr; }
    bool isEnabled() const;
    void setEnabled(bool enabled);
    ScheduleListModel* list() const { return list_.get(); }
    ScheduleForm* form() const { return form_.get(); }

    // The page was shown: finds the manager if not known yet, and starts with the form hidden.
    Q_INVOKABLE void pageShown();

Q_SIGNALS:
    void availableChanged();
    void isEnabledChanged();

private:
    void attach(ScheduleManager* manager);

    ManagerLookup lookup_;
    QPointer<ScheduleManager> manager_;
    std::unique_ptr<ScheduleListModel> list_;
    std::unique_ptr<ScheduleForm> form_;
};

} // namespace tavorin
