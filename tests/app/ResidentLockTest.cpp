// The lock that makes one resident Tavorin per configuration folder: it lies beside the
// preferences file, so a resident started with another runtime folder or bus finds it; an
// earlier version's lock in the runtime folder is still honoured; a link planted in its place
// is not followed.
#include "app/resident/ResidentLock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace tavorin;

namespace {

// Holds the lock at `path` as another process would (a lock taken on another open file
// conflicts with this process's own), with its record.
struct Holder {
    int fd = -1;
    explicit Holder(const QString& path) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile::setPermissions(QFileInfo(path).absolutePath(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        const QByteArray record = "4242\nunix:path=/elsewhere/bus\n";
        if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
            ::write(fd, record.constData(), size_t(record.size())) != record.size())
            fd = -1;
    }
    ~Holder() {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

class ResidentLockTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> root_;

    QString configLock() const {
        return root_->filePath(QStringLiteral("config/tavorin/resident.lock"));
    }

private Q_SLOTS:
    void init() {
        root_ = std::make_unique<QTemporaryDir>();
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(root_->filePath(QStringLiteral("config"))));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root_->filePath(QStringLiteral("runtime"))));
    }

    // Another process holds a lock; a resident (or a command) started with `runtime` as its
    // runtime folder must find that owner and keep out.
    void heldLockKeepsASecondResidentOut_data() {
        QTest::addColumn<QString>("held");
        QTest::addColumn<QString>("runtime");
        QTest::newRow("beside the configuration, same runtime folder")
            << QStringLiteral("config/tavorin/resident.lock") << QStringLiteral("runtime");
        QTest::newRow("beside the configuration, another runtime folder")
            << QStringLiteral("config/tavorin/resident.lock") << QStringLiteral("other");
        QTest::newRow("an earlier version's in the runtime folder")
            << QStringLiteral("runtime/tavorin/resident.lock") << QStringLiteral("runtime");
    }
    void heldLockKeepsASecondResidentOut() {
        QFETCH(QString, held);
        QFETCH(QString, runtime);
        const Holder other(root_->filePath(held));
        QVERIFY(other.fd >= 0);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root_->filePath(runtime)));

        const std::optional<ResidentOwner> owner = ResidentLock::currentOwner();
        QVERIFY(owner);
        QCOMPARE(owner->pid, 4242);
        QCOMPARE(owner->busAddress, QStringLiteral("unix:path=/elsewhere/bus"));
        ResidentLock second;
        const QString refusal = second.claim(QStringLiteral("unix:path=/mine/bus"));
        QVERIFY2(refusal.contains(QStringLiteral("already running for this user (pid 4242")),
                 qPrintable(refusal));
    }

    void lockIsTakenBesideTheConfiguration() {
        {
            ResidentLock first;
            QCOMPARE(first.claim(QStringLiteral("unix:path=/mine/bus")), QString());
            QVERIFY(QFile::exists(configLock()));
            const std::optional<ResidentOwner> owner = ResidentLock::currentOwner();
            QVERIFY(owner);
            QCOMPARE(owner->pid, qint64(::getpid()));
            QCOMPARE(owner->busAddress, QStringLiteral("unix:path=/mine/bus"));
        }
        QVERIFY(!ResidentLock::currentOwner());
    }

    void linkInPlaceOfTheLockIsNotFollowed() {
        const QString elsewhere = root_->filePath(QStringLiteral("elsewhere"));
        QDir().mkpath(QFileInfo(configLock()).absolutePath());
        QVERIFY(QFile::link(elsewhere, configLock()));
        ResidentLock lock;
        QVERIFY(!lock.claim(QStringLiteral("unix:path=/mine/bus")).isEmpty());
        QVERIFY(!QFile::exists(elsewhere));
        QVERIFY(!ResidentLock::currentOwner());
    }
};

QTEST_GUILESS_MAIN(ResidentLockTest)
#include "ResidentLockTest.moc"
