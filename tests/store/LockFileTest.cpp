// The lock beside the preferences file is opened without following links: a link planted
// there must not make Tavorin create or truncate a file elsewhere.
#include "store/Preferences.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tavorin;

class LockFileTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void linkedLockIsNotFollowed() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("preferences.json"));
        const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
        QVERIFY(QFile::link(elsewhere, path + QStringLiteral(".lock")));
        Preferences preferences(path);
        QVERIFY(!preferences.setBoolean(QStringLiteral("launchAtLogin"), true));
        QVERIFY(!QFile::exists(elsewhere));
        QVERIFY(!QFile::exists(path));
    }
};

QTEST_GUILESS_MAIN(LockFileTest)
#include "LockFileTest.moc"
