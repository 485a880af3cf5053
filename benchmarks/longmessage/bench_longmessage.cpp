// A conversation whose newest page holds one very large text: a 1 MB text
// (350,000 characters) or one of 100,000 lines. Wall time from handing the
// page of 20 messages to the view to the view laid out and painted, against
// the same page with that text replaced by a short one, the two in turn
// (aim: at most 0.5 s); and, with the conversation open, the time from such
// a text arriving to a key typed right after it showing in the composer
// beside the view (aim: at most 0.2 s), against a short text arriving.
// Run by hand with QT_QPA_PLATFORM=offscreen: bench_longmessage [rounds]

#include "benchtiming.h"
#include "immessagepage/textbrowser.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTextBlock>
#include <QTextDocument>

#include <cstdio>
#include <vector>

namespace {

constexpr int kPage = 20;
constexpr unsigned int kTime = 1797580800;

MessageDef::Message text(qint64 id, const QString &body)
{
    MessageDef::Message m;
    m.incoming = id % 2;
    m.fromId = m.incoming ? 2002 : 1001;
    m.toId = m.incoming ? 1001 : 2002;
    m.svrmsgid = id;
    m.msgtime = kTime + unsigned(id);
    m.dataType = 11;
    m.content.text = body;
    return m;
}

struct Window
{
    QWidget top;
    Imx::TextBrowser *view = nullptr;
    QLineEdit *composer = nullptr;

    Window()
    {
        auto *layout = new QHBoxLayout(&top);
        view = new Imx::TextBrowser(&top, QStringLiteral("bench"));
        composer = new QLineEdit(&top);
        layout->addWidget(view, 3);
        layout->addWidget(composer, 1);
        top.resize(900, 700);
        top.show();
        view->setPeer(2002, 1);
    }

    // Until the view's document is laid out to its end and the window painted.
    void settle()
    {
        QTextDocument *doc = view->document();
        doc->documentLayout()->blockBoundingRect(doc->lastBlock());
        QApplication::processEvents();
        top.grab();
    }
};

QList<MessageDef::Message> page(qint64 first, const QString &newest)
{
    QList<MessageDef::Message> messages;
    for (int i = 0; i < kPage - 1; ++i)
        messages << text(first + i, QStringLiteral("今天大盘震荡，注意仓位控制 %1").arg(first + i));
    messages << text(first + kPage - 1, newest);
    return messages;
}

double openSeconds(const QString &newest, qint64 &ids)
{
    Window window;
    window.settle();
    const QList<MessageDef::Message> messages = page(ids, newest);
    ids += kPage;
    QElapsedTimer clock;
    clock.start();
    window.view->addMessages(messages, true);
    window.settle();
    return double(clock.nsecsElapsed()) / 1e9;
}

double keySeconds(const QString &arriving, qint64 &ids)
{
    Window window;
    window.view->addMessages(page(ids, QStringLiteral("short")), true);
    ids += kPage;
    window.settle();
    window.composer->setFocus();
    window.composer->clear();
    QElapsedTimer clock;
    clock.start();
    window.view->recvMessage(text(ids++, arriving));
    QApplication::postEvent(window.composer, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"));
    while (window.composer->text() != QLatin1String("a"))
        QApplication::processEvents();
    window.top.grab();
    return double(clock.nsecsElapsed()) / 1e9;
}

void report(const char *name, const std::vector<double> &large, const std::vector<double> &small, double aim)
{
    std::vector<double> ratios;
    for (size_t i = 0; i < large.size(); ++i)
        ratios.push_back(large[i] / small[i]);
    const bench::Ratios r = bench::summarize(ratios);
    const double median = bench::medianOf(large);
    std::printf("  %-36s %8.3f %8.3f %8.3f %9.3f s %9.3f s  %s\n", name, r.min, r.median, r.max, median,
                bench::medianOf(small), median <= aim ? "within" : "ABOVE");
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    const QString megabyte(350000, QChar(0x4E2D));
    QString lines;
    for (int i = 0; i < 100000; ++i)
        lines += QStringLiteral("line %1\n").arg(i);
    const QString shortText = QStringLiteral("今天大盘震荡，注意仓位控制");

    std::printf("load before: %s\n", bench::loadAverage().c_str());
    std::printf("Large text on the newest page, time of it / the same with a short text\n");
    std::printf("  %-36s %8s %8s %8s %11s %11s\n", "", "min", "median", "max", "large", "short");
    qint64 ids = 1;
    struct Case
    {
        const char *name;
        const QString *body;
        bool open;
        double aim;
    };
    const Case cases[] = {{"open, 1 MB text (350,000 chars)", &megabyte, true, 0.5},
                          {"open, 100,000-line text", &lines, true, 0.5},
                          {"key after a 1 MB text arrives", &megabyte, false, 0.2},
                          {"key after a 100,000-line text", &lines, false, 0.2}};
    for (const Case &c : cases) {
        std::vector<double> large;
        std::vector<double> small;
        for (int round = 0; round < rounds; ++round) {
            small.push_back(c.open ? openSeconds(shortText, ids) : keySeconds(shortText, ids));
            large.push_back(c.open ? openSeconds(*c.body, ids) : keySeconds(*c.body, ids));
        }
        report(c.name, large, small, c.aim);
    }
    std::printf("load after: %s\n", bench::loadAverage().c_str());
    return 0;
}
