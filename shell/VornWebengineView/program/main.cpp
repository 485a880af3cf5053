// The web program: runs the pages of the main program's web views and hands
// their windows over the link whose local-socket path is its one argument.
#include "client/clientwebenginecore.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTimer>

#include <cstdio>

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
    QApplication app(argc, argv);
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
