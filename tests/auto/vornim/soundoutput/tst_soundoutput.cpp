// The one probe for a sound server, against sockets served by Python (a
// listening one, and a stale file left by a server that went away), and the
// voice player that stays without a sound effect when there is none.
#include "audio/soundoutput.h"
#include "immessagepage/texteditwidget.h"

#include <QProcess>
#include <QSoundEffect>
#include <QtTest>

using namespace Imx;

namespace {

constexpr int kProbeMs = 300;
constexpr int kPeerTimeoutMs = 10000;

// Binds a Unix socket at `path`; with `keepListening` it serves until its
// standard input closes, otherwise it exits at once and leaves the file.
const char kSocketPeer[] = R"PY(
import os, socket, sys
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.bind(sys.argv[1])
s.listen(4)
print("ready", flush=True)
if sys.argv[2] == "listen":
    sys.stdin.read()
)PY";

bool startSocketPeer(QProcess &p, const QString &path, bool keepListening)
{
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"), QString::fromLatin1(kSocketPeer), path,
             keepListening ? QStringLiteral("listen") : QStringLiteral("exit")});
    return p.waitForStarted(kPeerTimeoutMs) && p.waitForReadyRead(kPeerTimeoutMs)
        && p.readAllStandardOutput().startsWith("ready");
}

QProcessEnvironment envOf(const QStringList &pairs)
{
    QProcessEnvironment env;
    for (const QString &pair : pairs)
        env.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
    return env;
}

} // namespace

class tst_SoundOutput : public QObject
{
    Q_OBJECT

private slots:
    void serverSockets_data();
    void serverSockets();
    void probe_data();
    void probe();
    void playerWithoutServerMakesNoSoundEffect();
};

void tst_SoundOutput::serverSockets_data()
{
    QTest::addColumn<QStringList>("env");
    QTest::addColumn<QStringList>("sockets");
    QTest::newRow("nothing set") << QStringList{} << QStringList{"/run/pulse/native"};
    QTest::newRow("runtime folder") << QStringList{"XDG_RUNTIME_DIR=/run/user/7"}
                                    << QStringList{"/run/user/7/pulse/native", "/run/pulse/native"};
    QTest::newRow("pulse's own path first") << QStringList{"XDG_RUNTIME_DIR=/run/user/7", "PULSE_RUNTIME_PATH=/tmp/p"}
                                            << QStringList{"/tmp/p/native", "/run/user/7/pulse/native", "/run/pulse/native"};
    QTest::newRow("same path once") << QStringList{"PULSE_RUNTIME_PATH=/run/pulse"} << QStringList{"/run/pulse/native"};
}

void tst_SoundOutput::serverSockets()
{
    QFETCH(QStringList, env);
    QFETCH(QStringList, sockets);
    QCOMPARE(SoundOutput::serverSockets(envOf(env), {QStringLiteral("/run/pulse")}), sockets);
}

void tst_SoundOutput::probe_data()
{
    QTest::addColumn<QString>("peer"); // none, listen, stale
    QTest::addColumn<bool>("namedServer");
    QTest::addColumn<bool>("found");
    QTest::newRow("no server") << "none" << false << false;
    QTest::newRow("a server listens") << "listen" << false << true;
    QTest::newRow("a server went away") << "stale" << false << false;
    QTest::newRow("PULSE_SERVER names one") << "none" << true << true;
}

void tst_SoundOutput::probe()
{
    QFETCH(QString, peer);
    QFETCH(bool, namedServer);
    QFETCH(bool, found);
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    QVERIFY(QDir(runtime.path()).mkpath(QStringLiteral("pulse")));
    QProcess server;
    if (peer != QLatin1String("none"))
        QVERIFY(startSocketPeer(server, runtime.filePath(QStringLiteral("pulse/native")), peer == QLatin1String("listen")));
    if (peer == QLatin1String("stale")) {
        QVERIFY(server.waitForFinished(kPeerTimeoutMs));
        QVERIFY(QFileInfo::exists(runtime.filePath(QStringLiteral("pulse/native"))));
    }
    QStringList env{QStringLiteral("XDG_RUNTIME_DIR=") + runtime.path()};
    if (namedServer)
        env << QStringLiteral("PULSE_SERVER=tcp:127.0.0.1:4713");
    // No system folder: the machine's own server must not decide the case.
    QCOMPARE(SoundOutput::probe(envOf(env), {}, kProbeMs), found);
    server.closeWriteChannel();
    QVERIFY(server.state() == QProcess::NotRunning || server.waitForFinished(kPeerTimeoutMs));
}

void tst_SoundOutput::playerWithoutServerMakesNoSoundEffect()
{
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    qunsetenv("PULSE_SERVER");
    qunsetenv("PULSE_RUNTIME_PATH");
    const bool server = SoundOutput::available();
    QObject owner;
    VoicePlayer *player = createSoundEffectPlayer(&owner);
    QSignalSpy changed(player, &VoicePlayer::playingChanged);
    // Nothing is made before a voice is played.
    QVERIFY(owner.findChildren<QSoundEffect *>().isEmpty());
    player->setSource(QUrl::fromLocalFile(runtime.filePath(QStringLiteral("voice.wav"))));
    player->play();
    QCOMPARE(owner.findChildren<QSoundEffect *>().size(), server ? 1 : 0);
    if (!server) {
        // The voice bubble hears that nothing plays.
        QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 1, 60000);
        QVERIFY(!player->isPlaying());
    }
    player->stop();
}

QTEST_MAIN(tst_SoundOutput)
#include "tst_soundoutput.moc"
