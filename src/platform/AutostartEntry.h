// Starting Tavorin when the user logs in: the XDG autostart entry
// $XDG_CONFIG_HOME/autostart/tavorin.desktop, which desktop sessions run at login. The entry
// counts as enabled while it exists and is not marked Hidden=true (how session settings switch
// an entry off without removing it).
#pragma once

#include <QString>

namespace tavorin {

class AutostartEntry {
public:
    explicit AutostartEntry(QString filePath = defaultFilePath());

    // $XDG_CONFIG_HOME/autostart/tavorin.desktop, with ~/.config when the variable is unset or
    // not absolute.
    static QString defaultFilePath();

    QString filePath() const { return filePath_; }
    bool isEnabled() const;

    // Writes the entry (atomically) so that the session starts `program` without arguments.
    // Returns why it could not, or an empty string; a path holding '%' is refused, as no
    // session would start it.
    QString enable(const QString& program) const;
    // Removes the entry; one that is already gone is success. Returns why it could not, or an
    // empty string.
    QString disable() const;

    // The Exec value that runs `program` as it is, whatever its path holds (spaces, quotes,
    // '%', backslashes), by the desktop-entry quoting and escaping rules.
    static QString execValue(const QString& program);

private:
    QString filePath_;
};

} // namespace tavorin
