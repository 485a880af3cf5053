// A program that returns from main while its PDF drawing thread draws a
// page: it opens the file it is given, asks for its first page, and once
// the drawing has begun says "returning" on its standard output and returns.
// The renderer stays, as a window still open at the end would, and the
// drawing thread shares one processor with five threads that spin, so that
// the page's second of CPU time would take several by the clock. The test
// times how long the process takes to end from there.
#include "crowdedprocessor.h"
#include "mupdf/pdfparsingex.h"
#include "threadtime.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

namespace {

constexpr qint64 kDrawingBegunNs = 50LL * 1000 * 1000;
constexpr int kPollMs = 5;
constexpr int kSpinners = 5;

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    // Never deleted: still there when main returns.
    static auto *parser = new PdfParsingEx;
    QString drawer;
    qint64 start = -1;
    QTimer poll;
    poll.setInterval(kPollMs);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const qint64 spent = ThreadTime::threadNs(drawer);
        if (spent >= 0 && spent - start >= kDrawingBegunNs)
            app.quit();
    });
    QObject::connect(parser, &PdfParsingEx::opened, [&](int pageCount) {
        drawer = ThreadTime::threadNamed("pdf-draw");
        if (pageCount < 1 || drawer.isEmpty() || !(new CrowdedProcessor)->crowd(drawer, kSpinners)) {
            app.exit(3);
            return;
        }
        start = ThreadTime::threadNs(drawer);
        parser->requestPages({0});
        poll.start();
    });
    parser->open(QString::fromLocal8Bit(argv[1]));
    const int code = app.exec();
    std::printf("returning\n");
    std::fflush(stdout);
    return code;
}
