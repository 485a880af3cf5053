// Placing a page of 200 messages at their times (TextBrowser::
// addMessagesInOrder, as a walk down a burst or a gap's page does) into a
// conversation that shows 200 and one that shows 5,000 messages, drawn page
// by page as the conversation draws them: the ratio of the second to the
// first. Two places: above the newest 20 messages (a walk's page) and in
// the middle (a gap's page). Beside it the same ratio for the document
// alone: the same page, as the view draws it, put in at the same place as
// one fragment (QTextCursor::insertFragment), which is what any caller of
// QTextDocument pays (it looks over all of its frames after every edit
// that adds one, and lays out again what follows). The views are built
// afresh for every round and measured in turn, 200 then 5,000; wall clock
// and the thread's CPU time, layout included. Run by hand with
// QT_QPA_PLATFORM=offscreen.

#include "benchtiming.h"
#include "immessagepage/textbrowser.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kPage = 200;
constexpr int kSmall = 200;
constexpr int kLarge = 5000;
constexpr int kRounds = 15;
constexpr int kNewest = 20;
constexpr int kServerPage = 20;
constexpr unsigned int kTime = 1797580800;

enum class Place { AboveNewest, Middle };

// Drawn message n of a view (0 oldest) has the text "drawn n" and sorts at
// time 2n; a placed page sorts between two of them, at an odd time.
MessageDef::Message text(unsigned int slot, const QString &head, const QString &word, qint64 id)
{
    MessageDef::Message m;
    m.svrmsgid = id;
    m.incoming = id % 3 != 0;
    m.fromId = m.incoming ? 2002 : 1001;
    m.toId = m.incoming ? 1001 : 2002;
    m.headImg = head;
    m.msgtime = kTime + slot;
    m.dataType = 11;
    m.content.text = id % 2 ? QStringLiteral("%1 %2 收到，谢谢").arg(word).arg(id)
                            : QStringLiteral("%1 %2 今天大盘震荡，注意仓位控制 see https://a.example/r/%2").arg(word).arg(id);
    return m;
}

void settle(QTextEdit &view)
{
    view.document()->documentLayout()->documentSize();
    QCoreApplication::processEvents();
}

// The drawn message the page goes above.
int belowPlace(int shown, Place place)
{
    return place == Place::AboveNewest ? shown - kNewest : shown / 2;
}

QList<MessageDef::Message> pageFor(int shown, Place place, const QString &head)
{
    const unsigned int slot = unsigned(2 * belowPlace(shown, place)) - 1;
    QList<MessageDef::Message> page;
    for (int i = 0; i < kPage; ++i)
        page << text(slot, head, QStringLiteral("placed"), 2000000 + i);
    return page;
}

void build(Imx::TextBrowser &view, int shown, const QString &head)
{
    view.resize(600, 800);
    view.show();
    for (int from = 0; from < shown; from += kServerPage) {
        QList<MessageDef::Message> page;
        for (int n = from; n < qMin(shown, from + kServerPage); ++n)
            page << text(unsigned(2 * n), head, QStringLiteral("drawn"), 1000000 + n);
        view.addMessagesInOrder(page);
    }
    settle(view);
}

struct Timing
{
    qint64 wallNs = 0;
    qint64 cpuNs = 0;
};

Timing timed(const std::function<void()> &work)
{
    Timing t;
    QElapsedTimer wall;
    const qint64 cpu = bench::threadCpuNs();
    wall.start();
    work();
    t.wallNs = wall.nsecsElapsed();
    t.cpuNs = bench::threadCpuNs() - cpu;
    return t;
}

Timing placeInView(int shown, Place place, const QString &head)
{
    Imx::TextBrowser view(nullptr, QStringLiteral("bench"));
    build(view, shown, head);
    const QList<MessageDef::Message> page = pageFor(shown, place, head);
    return timed([&] {
        view.addMessagesInOrder(page);
        settle(view);
    });
}

Timing placeInDocument(int shown, Place place, const QString &head)
{
    Imx::TextBrowser drawn(nullptr, QStringLiteral("page"));
    drawn.addMessagesInOrder(pageFor(shown, place, head));
    const QTextDocumentFragment fragment(drawn.document());
    Imx::TextBrowser view(nullptr, QStringLiteral("bench"));
    build(view, shown, head);
    // Just above the frame of the drawn message the page goes above.
    const QTextCursor found = view.document()->find(QStringLiteral("drawn %1 ").arg(1000000 + belowPlace(shown, place)));
    const QTextFrame *frame = found.currentFrame();
    QTextCursor at(view.document());
    at.setPosition(frame->firstPosition() - 1);
    return timed([&] {
        at.beginEditBlock();
        at.insertFragment(fragment);
        at.endEditBlock();
        settle(view);
    });
}

struct Result
{
    double smallMs = 0;
    double largeMs = 0;
    bench::Ratios wall;
    bench::Ratios cpu;
};

Result measure(const std::function<Timing(int)> &place)
{
    std::vector<double> wallRatios;
    std::vector<double> cpuRatios;
    std::vector<double> smallMs;
    std::vector<double> largeMs;
    place(kSmall); // warm-up: fonts, pictures, the layout's caches
    for (int round = 0; round < kRounds; ++round) {
        const Timing small = place(kSmall);
        const Timing large = place(kLarge);
        wallRatios.push_back(double(large.wallNs) / double(small.wallNs));
        cpuRatios.push_back(double(large.cpuNs) / double(small.cpuNs));
        smallMs.push_back(small.wallNs / 1e6);
        largeMs.push_back(large.wallNs / 1e6);
    }
    Result r;
    r.smallMs = bench::medianOf(smallMs);
    r.largeMs = bench::medianOf(largeMs);
    r.wall = bench::summarize(wallRatios);
    r.cpu = bench::summarize(cpuRatios);
    return r;
}

void print(const char *name, const Result &r)
{
    std::printf("  %-34s %7.1f ms %7.1f ms   wall %.2f (%.2f-%.2f)  cpu %.2f (%.2f-%.2f)\n", name, r.smallMs, r.largeMs,
                r.wall.median, r.wall.min, r.wall.max, r.cpu.median, r.cpu.min, r.cpu.max);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString head = dir.filePath(QStringLiteral("head.png"));
    QImage picture(48, 48, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    if (!picture.save(head))
        return 1;
    std::printf("load %s; %d messages placed, medians of %d rounds; ratio = into %d / into %d\n",
                bench::loadAverage().c_str(), kPage, kRounds, kLarge, kSmall);
    std::printf("  %-34s %10s %10s\n", "", "into 200", "into 5000");
    for (const auto &[name, place] : {std::pair<const char *, Place>{"above the newest 20", Place::AboveNewest},
                                      std::pair<const char *, Place>{"in the middle", Place::Middle}}) {
        std::printf("%s\n", name);
        print("TextBrowser::addMessagesInOrder", measure([&](int shown) { return placeInView(shown, place, head); }));
        print("the document alone (insertFragment)",
              measure([&](int shown) { return placeInDocument(shown, place, head); }));
    }
    return 0;
}
