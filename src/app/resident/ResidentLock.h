// One resident owner of the stores per configuration folder, whatever runtime folder or session
// bus it serves: the tray application or the daemon holds an advisory lock on resident.lock
// beside the preferences file for as long as it runs, with its pid and the address of its
// session bus written in the file. The kernel lets go of the lock when the process ends,
// however it ends, so a held lock always means a running owner.
#pragma once

#include <QString>

#include <optional>

namespace tavorin {

struct ResidentOwner {
    qint64 pid = 0;
    QString busAddress; // the session bus it serves the stores on
};

class ResidentLock {
public:
    ResidentLock() = default;
    ~ResidentLock();
    ResidentLock(const ResidentLock&) = delete;
    ResidentLock& operator=(const ResidentLock&) = delete;

    // The lock file's path: in the folder of the preferences file.
    static QString filePath();
    // Where earlier versions kept it: under $XDG_RUNTIME_DIR, or a private folder in the
    // temporary folder when it is unset. Such a version may still run during an upgrade.
    static QString earlierFilePath();

    // Takes the lock for this process and records `busAddress`. False when another process
    // holds it (`owner` then says which, when it could be read) or the file cannot be made
    // (`error` says why).
    bool acquire(const QString& busAddress, std::optional<ResidentOwner>* owner, QString* error);

    // The same for a resident's start-up: empty when the lock is ours, else the refusal. An
    // earlier version still holding its lock is refused the same way.
    QString claim(const QString& busAddress);

    // The process holding the lock now (or an earlier version's), or none when no resident
    // owner runs.
    static std::optional<ResidentOwner> currentOwner();

    // The address of this process's own session bus, as the bus library finds it.
    static QString sessionBusAddress();

private:
    int fd_ = -1;
};

} // namespace tavorin
