/*
 * Converts the schedules document between JSON bytes and LayoutSchedule records. Decoding parses
 * the document, reads each array element with readSchedule and records the first fault in a
 * JsonFailure that all readers share. Any fault empties the result. Encoding writes every field
 * back under the same keys.
 */
#include "model/ScheduleJson.h"

#include "model/FieldRules.h"
#include "model/JsonReader.h"
#include "model/JsonWriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tavorin {

namespace {

LayoutSchedule readSchedule(const JsonReader& object) {
    LayoutSchedule s;
    // A value that is not an object gives back a default schedule; whether that counts as a fault
    // is up to expectObject.
    if (!object.expectObject())
        return s;
    s.id = object.required<QUuid>(QLatin1StringView("id"));
    s.layoutId = object.required<QUuid>(QLatin1StringView("layoutId"));
    s.enabled = object.required<bool>(QLatin1StringView("enabled"));
    s.name = object.required<QString>(QLatin1StringView("name"));
    s.startHour = object.required<qint64>(QLatin1StringView("startHour"));
    s.startMinute = object.required<qint64>(QLatin1StringView("startMinute"));
    s.endHour = object.required<qint64>(QLatin1StringView("endHour"));
    s.endMinute = object.required<qint64>(QLatin1StringView("endMinute"));
    s.daysOfWeek = object.requiredArray(QLatin1StringView("daysOfWeek")).list<bool>("day");
    // A rule problem is recorded only when every key read cleanly, so the error names the first
    // fault found.
    if (const auto problem = scheduleProblem(s); problem && !object.failed())
        object.fail(*problem);
    return s;
}

} // namespace

SchedulesDecoding decodeSchedules(QByteArrayView json) {
    SchedulesDecoding result;
    JsonFailure failure;
    const auto document = parseJsonDocument(json, failure);
    if (document) {
        const JsonReader root(*document, failure);
        root.forEach("schedule", [&](const JsonReader& element) {
            LayoutSchedule s = readSchedule(element);
            // A failed element is left out here, and the shared failure then empties the whole
            // list below.
            if (!element.failed())
                result.schedules.push_back(std::move(s));
        });
    }
    if (failure.failed()) {
        result.schedules.clear();
        result.error = failure.description();
        return result;
    }
    result.ok = true;
    return result;
}

QByteArray encodeSchedules(const std::vector<LayoutSchedule>& schedules) {
    QJsonArray array;
    for (const LayoutSchedule& s : schedules) {
        QJsonArray days;
        for (bool day : s.daysOfWeek)
            days.append(day);
        QJsonObject object;
        object.insert(QLatin1StringView("id"), uuidJson(s.id));
        object.insert(QLatin1StringView("layoutId"), uuidJson(s.layoutId));
        object.insert(QLatin1StringView("enabled"), s.enabled);
        object.insert(QLatin1StringView("name"), s.name);
        object.insert(QLatin1StringView("startHour"), s.startHour);
        object.insert(QLatin1StringView("startMinute"), s.startMinute);
        object.insert(QLatin1StringView("endHour"), s.endHour);
        object.insert(QLatin1StringView("endMinute"), s.endMinute);
        object.insert(QLatin1StringView("daysOfWeek"), days);
        array.append(object);
    }
    // Compact output: no indentation or line breaks.
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

} // namespace tavorin
