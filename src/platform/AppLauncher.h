// Finds installed applications by their id and launches them.
#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

namespace tavorin {

class AppLauncher {
public:
    virtual ~AppLauncher() = default;

    // Where the application with this id is installed, or nothing. The id is only ever
    // looked up, never run or treated as a path.
    virtual std::optional<QString> findApplication(const QString& appId) = 0;

    // Launches the application found at `location`; completes with nothing on success or a
    // readable description of the failure.
    virtual QCoro::Task<std::optional<QString>> launch(const QString& location) = 0;
};

} // namespace tavorin
