// The web program: runs the pages of the main program's web views and hands
// their windows over the link whose local-socket path is its one argument.
#include "client/clientwebenginecore.h"
#include "gpuchoice.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTimer>

#include <cstdio>
#include <vector>

namespace {
constexpr int kConnectTimeoutMs = 5000;
}

int main(int argc, char *argv[])
{
    // Chromium's own options (--disable-gpu and the like) may follow the
    // name; the name itself must be the first argument and not an option.
    if (argc < 2 || argv[1][0] == '\0' || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: %s <server name>\n", argc > 0 ? argv[0] : "vornWebengine");
        return 2;
    }
#ifdef QT_NO_DEBUG
    // It shares the main program's terminal: an optimised build keeps its
    // debug lines off it (warnings still come through).
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
#endif
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The engine reads its options from the application's arguments.
    QStringList given;
    for (int i = 0; i < argc; ++i)
        given << QString::fromLocal8Bit(argv[i]);
    std::vector<QByteArray> added;
    for (const QString &option :
         WebGpuChoice::extraArguments(given, QString::fromLocal8Bit(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"))))
        added.push_back(option.toLocal8Bit());
    std::vector<char *> arguments(argv, argv + argc);
    for (QByteArray &option : added)
        arguments.push_back(option.data());
    arguments.push_back(nullptr);
    int count = int(arguments.size()) - 1;
    QApplication app(count, arguments.data());
    // The program lives as long as its link: deleting the last frame window
    // (or a box that was open over it) must not end it.
    app.setQuitOnLastWindowClosed(false);
    const QString serverName = QString::fromLocal8Bit(argv[1]);

    ClientWebengineCore core;
    QObject::connect(&core, &ClientWebengineCore::signalQuit, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    if (!core.ConnectToServer(serverName, kConnectTimeoutMs)) {
        std::fprintf(stderr, "vornWebengine: cannot connect to %s\n", argv[1]);
        return 1;
    }
    return app.exec();
}
