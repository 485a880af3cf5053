#pragma once

// Helpers for tests that start the real program from a folder of their own:
// a copy of the program's files, and its configuration pointed at a peer.
// Header-only; include with ${PROJECT_SOURCE_DIR}/tests/helpers on the path.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// Copies every file below from to the same place below to.
inline bool copyTree(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(file);
        QDir().mkpath(QFileInfo(target).absolutePath());
        if (!QFile::copy(file, target))
            return false;
    }
    return true;
}

// Sets top-level entries of a JSON settings file, keeping the others; a
// missing file starts empty.
inline bool setJsonEntries(const QString &path, const QJsonObject &entries)
{
    QFile file(path);
    QJsonObject cfg;
    if (file.open(QIODevice::ReadOnly)) {
        cfg = QJsonDocument::fromJson(file.readAll()).object();
        file.close();
    }
    for (auto it = entries.begin(); it != entries.end(); ++it)
        cfg.insert(it.key(), it.value());
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(QJsonDocument(cfg).toJson()) > 0;
}

// Points cfg/server.json at a quote peer on 127.0.0.1.
inline bool pointServerAt(const QString &serverJson, quint16 port)
{
    return setJsonEntries(serverJson,
                          {{QStringLiteral("Data_Server"), QJsonObject{{"IP", "127.0.0.1"}, {"Port", int(port)}}}});
}

// Points a copied cfg/ folder at a quote peer on 127.0.0.1 with its public key.
inline bool pointProgramAt(const QString &cfgDir, quint16 port, const QByteArray &publicKey)
{
    QFile key(cfgDir + QStringLiteral("/quoteserver_pubkey.pem"));
    if (!key.open(QIODevice::WriteOnly) || key.write(publicKey) != publicKey.size())
        return false;
    key.close();
    return pointServerAt(cfgDir + QStringLiteral("/server.json"), port);
}

enum class Skins { Copied, Left };

// Lays out a program folder below root: bin/ with the program, the web
// program beside it and a copy of the program's cfg/ (and skins), plus private
// user folders home/ and runtime/. With a port, cfg/ is pointed at the quote
// peer there. The copied program finds its libraries in the build folder
// through its run path.
inline bool prepareProgramFolder(const QString &root, const QString &program, const QString &webProgram,
                                 quint16 port, const QByteArray &publicKey, Skins skins = Skins::Copied)
{
    const QString app = root + QStringLiteral("/bin");
    const QString programDir = QFileInfo(program).absolutePath();
    if (!copyTree(programDir + QStringLiteral("/cfg"), app + QStringLiteral("/cfg"))
        || !QFile::copy(program, app + QStringLiteral("/Tarvo"))
        || !QFile::copy(webProgram, app + QStringLiteral("/vornWebengine")))
        return false;
    // The run command points the build folder's configuration at its sample
    // server and installs that server's key: the copy starts from the
    // shipped configuration instead, whatever a run left there.
    QFile::remove(app + QStringLiteral("/cfg/quoteserver_pubkey.pem"));
    for (const QString &name : {QStringLiteral("server.json"), QStringLiteral("newproduct.json")}) {
        const QString copied = app + QStringLiteral("/cfg/") + name;
        if (!QFile::remove(copied) || !QFile::copy(QStringLiteral(VORN_SOURCE_DIR "/shell/cfg/") + name, copied))
            return false;
    }
    if (skins == Skins::Copied) {
        for (const QString &skin : {QStringLiteral("theme-black.rcc"), QStringLiteral("theme-white.rcc")}) {
            if (!QFile::copy(programDir + QLatin1Char('/') + skin, app + QLatin1Char('/') + skin))
                return false;
        }
    }
    for (const QString &sub : {QStringLiteral("home"), QStringLiteral("runtime")}) {
        if (!QDir().mkpath(root + QLatin1Char('/') + sub))
            return false;
    }
    QFile::setPermissions(root + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return port == 0 || pointProgramAt(app + QStringLiteral("/cfg"), port, publicKey);
}
