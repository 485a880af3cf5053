#pragma once

// One window test function's run of the real program against the quote peer:
// the peer, the program's folder, the private X server and the program, made
// afresh for each function and ended after it. Header-only; include with
// ${PROJECT_SOURCE_DIR}/tests/helpers and tests/peers on the path.

#include "programfolder.h"
#include "programrun.h"
#include "quotepeerprocess.h"
#include "samplepeersteps.h"
#include "stillwindow.h"
#include "xvfbsession.h"

#include <QDirIterator>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

struct PeerProgramRun
{
    std::unique_ptr<QuotePeerProcess> peer;
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<XvfbSession> x;
    std::unique_ptr<QProcess> program;
    QString window; // the main window, once started
    // Control commands the peer takes before the program starts (a time
    // answer held back, say); renew() empties the list.
    QList<QJsonObject> peerCommands;

    // For init(): everything new, nothing started.
    void renew()
    {
        peer = std::make_unique<QuotePeerProcess>();
        dir = std::make_unique<QTemporaryDir>();
        x = std::make_unique<XvfbSession>();
        program = std::make_unique<QProcess>();
        window.clear();
        peerCommands.clear();
    }

    // For cleanup(): ends the program (keeping the folder after a failure)
    // and lets go of the rest, the peer last.
    void end(int exitTimeoutMs)
    {
        if (dir)
            endTestRun(program.get(), *dir, exitTimeoutMs);
        program.reset();
        x.reset();
        dir.reset();
        peer.reset();
        window.clear();
    }

    // Starts the peer with peerArgs (a market at the fixed time of day of
    // StillWindow), the program's folder, the X server at screen and the
    // program (its environment changed by adjust), without waiting for any
    // window of it. False, with *failed saying why, when a step failed.
    bool launch(const QSize &screen, const QStringList &peerArgs, QString *failed,
                const std::function<void(QProcessEnvironment &)> &adjust = {})
    {
        if (!peer->start(StillWindow::withMarketTime(peerArgs))) {
            *failed = peer->errorString();
            return false;
        }
        for (const QJsonObject &command : peerCommands) {
            if (!peer->commandAndWait(command, ProgramTest::kPeerTimeoutMs)) {
                *failed = QStringLiteral("the peer did not take ") + QString::fromUtf8(QJsonDocument(command).toJson());
                return false;
            }
        }
        const QString root = dir->path();
        if (!prepareProgramFolder(root, QStringLiteral(TARVO_BINARY), QStringLiteral(WEB_PROGRAM_BINARY), peer->port(),
                                  peer->publicKeyPem())) {
            *failed = QStringLiteral("program folder not made");
            return false;
        }
        if (!x->start(screen)) {
            *failed = x->errorString();
            return false;
        }
        QProcessEnvironment env = programEnvironment(*x, root);
        if (adjust)
            adjust(env);
        if (!startTarvo(*program, root, env)) {
            *failed = program->errorString();
            return false;
        }
        return true;
    }

    // launch(), then waits for the main window.
    bool start(const QSize &screen, const QStringList &peerArgs, QString *failed,
               const std::function<void(QProcessEnvironment &)> &adjust = {})
    {
        if (!launch(screen, peerArgs, failed, adjust))
            return false;
        window = programMainWindow(*x, program->processId());
        if (window.isEmpty()) {
            *failed = QStringLiteral("no main window");
            return false;
        }
        return true;
    }

    // start() against the sample market (the file market; peerArgs further
    // arguments of the peer), then waits until the program has logged in at
    // the peer. False, with *failed saying why, when a step failed.
    bool startLoggedIn(const QSize &screen, const QString &market, QString *failed, const QStringList &peerArgs = {},
                       const std::function<void(QProcessEnvironment &)> &adjust = {})
    {
        if (!start(screen, QStringList{QStringLiteral("--market"), market} + peerArgs, failed, adjust))
            return false;
        if (!peer->waitForFrame(-1, ProgramTest::kLoginCmd, ProgramTest::kPeerTimeoutMs)) {
            *failed = QStringLiteral("the program did not log in at the peer");
            return false;
        }
        return true;
    }

    // For the chat's files: the sample server with its market, chat and
    // pages, keeping what is uploaded in kept() (more: further arguments of
    // the server), and the program's folder pointed at it. The program is
    // not started yet, so that the test can lay out its files first.
    bool startSampleWithFiles(QString *failed, const QStringList &more = {})
    {
        *failed = SamplePeer::startWithFiles(*peer, dir->path(), kept(), more);
        return failed->isEmpty();
    }

    // Where the sample server keeps what is uploaded to it.
    QString kept() const { return dir->filePath(QStringLiteral("server-files")); }

    // Then the X server at 1920 x 1080 and the program on it, and waits for
    // its main window.
    bool showProgram(QString *failed)
    {
        window = startOnScreen(*x, *program, dir->path(), failed);
        return !window.isEmpty();
    }

    // A picture of `of` (the main window when empty) kept in the folder as
    // name.png; null when it could not be taken.
    QImage shot(const QString &name, const QString &of = QString()) const
    {
        const QString path = dir->filePath(name + QStringLiteral(".png"));
        return x->screenshot(path, of.isEmpty() ? window : of) ? QImage(path) : QImage();
    }
};

// The page switches the program wrote to its crash log below home, in order.
inline QStringList crashLogPageSwitches(const QString &home)
{
    QStringList lines;
    QDirIterator it(home, QDir::Files | QDir::Hidden | QDir::AllDirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!path.contains(QLatin1String("/crash/")))
            continue;
        for (const QByteArray &line : fileBytes(path).split('\n')) {
            const int at = line.indexOf("切换页面 主页面:");
            if (at >= 0)
                lines << QString::fromUtf8(line.mid(at + int(qstrlen("切换页面 主页面:")))).trimmed();
        }
    }
    return lines;
}
