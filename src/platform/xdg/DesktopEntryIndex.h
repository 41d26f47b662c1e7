// The installed desktop entries (XDG .desktop files) that name applications.
#pragma once

#include <QString>

#include <vector>

namespace tavorin {

struct DesktopEntry {
    QString id;             // desktop-file id without ".desktop", e.g. "org.gnome.Calculator"
    QString name;           // localised Name
    QString startupWmClass; // StartupWMClass, empty when unset
    QString executable;     // canonical path of the Exec program, empty when it cannot be found
};

class DesktopEntryIndex {
public:
    virtual ~DesktopEntryIndex() = default;
    // Every entry, sorted by id. Bumps `revision()` whenever the list changes.
    virtual const std::vector<DesktopEntry>& entries() = 0;
    virtual quint64 revision() const = 0;
};

// The entries GIO finds in the XDG application directories, read once and read again after
// GIO reports a change (installed or removed applications).
class GioDesktopEntryIndex : public DesktopEntryIndex {
public:
    GioDesktopEntryIndex();
    ~GioDesktopEntryIndex() override;
    GioDesktopEntryIndex(const GioDesktopEntryIndex&) = delete;
    GioDesktopEntryIndex& operator=(const GioDesktopEntryIndex&) = delete;

    const std::vector<DesktopEntry>& entries() override;
    quint64 revision() const override { return revision_; }

private:
    void reload();

    std::vector<DesktopEntry> entries_;
    bool stale_ = true;
    quint64 revision_ = 0;
    void* monitor_ = nullptr; // GAppInfoMonitor
    unsigned long handler_ = 0;
};

// A fixed list, for tests.
class FixedDesktopEntryIndex : public DesktopEntryIndex {
public:
    explicit FixedDesktopEntryIndex(std::vector<DesktopEntry> entries)
        : entries_(std::move(entries)) {}
    const std::vector<DesktopEntry>& entries() override { return entries_; }
    quint64 revision() const override { return 1; }

private:
    std::vector<DesktopEntry> entries_;
};

} // namespace tavorin
