// One way of ending, chosen by the first argument, with the chat history
// open in the folder named by the second (a QCoreApplication alive, as in
// the program):
//   exit            exit(0), nothing armed
//   armed           the save handler armed, exit(3) on this thread
//   armed-thread    the save handler armed, exit(4) on another thread
//   disarmed        armed, then disarmed, main returns 5
// The save handler writes "saved" and whether the history still answered
// to <folder>/saved.txt.
#include "unplannedexit.h"

#include "immsgmanager/immsghistory.h"

#include <QCoreApplication>
#include <QFile>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 64;
    const QByteArray mode = argv[1];
    const QString folder = QString::fromLocal8Bit(argv[2]);
    IMMsgHistory::setWarningHandler([](const QString &title, const QString &text) {
        std::fprintf(stderr, "WARNING|%s|%s\n", qPrintable(title), qPrintable(text));
    });
    IMMsgHistory::instance()->setCachePath(folder);

    if (mode != "exit") {
        UnplannedExit::arm([folder] {
            const bool answers = IMMsgHistory::instance()->communicationOrNot(1) == false;
            QFile marker(folder + QStringLiteral("/saved.txt"));
            if (marker.open(QIODevice::WriteOnly))
                marker.write(answers ? "saved, history answered" : "saved");
            IMMsgHistory::instance()->unInit();
        });
    }
    if (mode == "exit")
        std::exit(0);
    if (mode == "armed")
        std::exit(3);
    if (mode == "armed-thread") {
        std::thread([] { std::exit(4); }).join();
        return 65;
    }
    if (mode == "disarmed") {
        UnplannedExit::disarm();
        return 5;
    }
    return 66;
}
