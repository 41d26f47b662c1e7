#include "platform/AutostartEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace tavorin {

namespace {

const QString desktopEntryGroup = QStringLiteral("[Desktop Entry]");

// Whether the entry's own group says Hidden=true.
bool markedHidden(const QByteArray& content) {
    bool inEntryGroup = false;
    for (const QByteArray& rawLine : content.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.startsWith(u'[')) {
            inEntryGroup = line == desktopEntryGroup;
            continue;
        }
        if (!inEntryGroup || !line.startsWith(QLatin1String("Hidden")))
            continue;
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0 || line.left(equals).trimmed() != QLatin1String("Hidden"))
            continue;
        return line.mid(equals + 1).trimmed() == QLatin1String("true");
    }
    return false;
}

} // namespace

AutostartEntry::AutostartEntry(QString filePath) : filePath_(std::move(filePath)) {}

QString AutostartEntry::defaultFilePath() {
    QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (configHome.isEmpty() || !QDir::isAbsolutePath(configHome))
        configHome = QDir::home().filePath(QStringLiteral(".config"));
    return QDir(configHome).filePath(QStringLiteral("autostart/tavorin.desktop"));
}

bool AutostartEntry::isEnabled() const {
    QFile file(filePath_);
    if (!QFileInfo(filePath_).isFile() || !file.open(QIODevice::ReadOnly))
        return false;
    // An entry is a few lines; anything far larger is not ours to parse whole.
    return !markedHidden(file.read(64 * 1024));
}

QString AutostartEntry::execValue(const QString& program) {
    // First the argument is quoted: inside double quotes, '"', '`', '$' and '\' take a
    // backslash. Then the value is escaped as any string value ('\' again, and line breaks),
    // and '%' is doubled so it is not read as a field code.
    QString quoted = QStringLiteral("\"");
    for (const QChar c : program) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    quoted += u'"';
    QString value;
    for (const QChar c : quoted) {
        if (c == u'\\')
            value += QStringLiteral("\\\\");
        else if (c == u'\n')
            value += QStringLiteral("\\n");
        else if (c == u'\r')
            value += QStringLiteral("\\r");
        else if (c == u'\t')
            value += QStringLiteral("\\t");
        else if (c == u'%')
            value += QStringLiteral("%%");
        else
            value += c;
    }
    return value;
}

QString AutostartEntry::enable(const QString& program) const {
    // GIO and systemd's autostart generator look the program up before they turn "%%" back
    // into '%': an entry for such a path would be written and never started.
    if (program.contains(u'%'))
        return QStringLiteral("Cannot start ") + program +
               QStringLiteral(" at login: sessions do not start a program whose path holds '%'");
    const QString folder = QFileInfo(filePath_).absolutePath();
    if (!QDir().mkpath(folder))
        return QStringLiteral("Cannot create the folder %1").arg(folder);
    const QString entry = desktopEntryGroup + u'\n' +
                          QStringLiteral("Type=Application\n"
                                         "Name=Tavorin\n"
                                         "Exec=") +
                          execValue(program) + u'\n' +
                          QStringLiteral("X-GNOME-Autostart-enabled=true\n");
    QSaveFile file(filePath_);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("Cannot write %1: %2").arg(filePath_, file.errorString());
    file.write(entry.toUtf8());
    if (!file.commit())
        return QStringLiteral("Cannot write %1: %2").arg(filePath_, file.errorString());
    return {};
}

QString AutostartEntry::disable() const {
    const QFileInfo info(filePath_);
    if (!info.exists() && !info.isSymLink())
        return {};
    QFile file(filePath_);
    if (!file.remove())
        return QStringLiteral("Cannot remove %1: %2").arg(filePath_, file.errorString());
    return {};
}

} // namespace tavorin
