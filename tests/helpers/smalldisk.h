#pragma once

// A small file system of a test's own, as a user's disk can be: a tmpfs
// mounted on a folder, then filled to the last block or remounted
// read-only. Needs the right to mount (root); available() says why not
// otherwise, for a QSKIP. Unmounted by the destructor, whatever happened.
// Header-only; include with ${PROJECT_SOURCE_DIR}/tests/helpers on the path.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

class SmallDisk
{
public:
    enum State { Free, Full, ReadOnly };

    ~SmallDisk() { unmount(); }

    // Mounts a tmpfs of sizeKb on folder (made when missing). False, with
    // errorString() saying why, when this machine does not let the test
    // mount (not root, no mount rights in a container).
    bool mount(const QString &folder, int sizeKb)
    {
        QDir().mkpath(folder);
        if (!run({QStringLiteral("mount"), QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                  QStringLiteral("size=%1k,mode=0755").arg(sizeKb), QStringLiteral("tmpfs"), folder}))
            return false;
        m_folder = folder;
        return true;
    }

    // Fills the rest of the disk with one file, so that every later write
    // fails with "no space left"; or remounts it read-only.
    bool setState(State state)
    {
        if (state == Full) {
            // dd ends with "no space left" by design: the file is what counts.
            run({QStringLiteral("dd"), QStringLiteral("if=/dev/zero"), QStringLiteral("of=") + fillPath(),
                 QStringLiteral("bs=4k")});
            run({QStringLiteral("sync")});
            QFile probe(m_folder + QStringLiteral("/.probe"));
            const bool full = probe.open(QIODevice::WriteOnly) && (probe.write(QByteArray(4096, 'x')) < 0 || !probe.flush());
            probe.close();
            probe.remove();
            if (!full)
                m_error = QStringLiteral("the disk did not fill up");
            return full;
        }
        if (state == ReadOnly)
            return run({QStringLiteral("mount"), QStringLiteral("-o"), QStringLiteral("remount,ro"), m_folder});
        return true;
    }

    // Room again (the fill removed, read-write), as after the user made
    // space.
    bool makeRoom()
    {
        if (!run({QStringLiteral("mount"), QStringLiteral("-o"), QStringLiteral("remount,rw"), m_folder}))
            return false;
        QFile::remove(fillPath());
        return true;
    }

    void unmount()
    {
        if (m_folder.isEmpty())
            return;
        if (!run({QStringLiteral("umount"), m_folder}))
            run({QStringLiteral("umount"), QStringLiteral("-l"), m_folder});
        m_folder.clear();
    }

    QString fillPath() const { return m_folder + QStringLiteral("/fill"); }
    QString errorString() const { return m_error; }

private:
    bool run(const QStringList &command)
    {
        QProcess p;
        p.start(command.first(), command.mid(1));
        if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            m_error = command.join(QLatin1Char(' ')) + QStringLiteral(": ")
                + QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
            return false;
        }
        return true;
    }

    QString m_folder;
    QString m_error;
};
