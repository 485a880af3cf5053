// Prepending an older page of 50 mixed messages (text, emoji, link, picture)
// to a conversation that already shows 1k, 5k and 10k messages, as a ratio to
// appending the same 50 at the bottom of the same view; and the memory that
// 1,000 shown messages take. Run by hand with QT_QPA_PLATFORM=offscreen;
// "--quick" runs the 1k view only.

#include "immessagepage/textbrowser.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextDocument>

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

// Messages in each timed page; measure builds one such page for the top and one for the bottom in
// every round.
constexpr int kPageSize = 50;
constexpr int kRounds = 5;
constexpr unsigned int kTime = 1797580800;

// Paths into main's temporary folder, so they hold only as long as that folder exists.
struct Fixtures
{
    QString head;
    QString picture;
    QString emojiDir;
};

// Takes the second field of statm, the resident set in pages, and multiplies it by the page size.
// Returns -1 when the file can't be opened, which measureMemory checks before printing.
qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

// The id alone decides the message, so a run is repeatable. Its remainder by 4 picks the kind and
// its parity the direction: 1000003 leaves 3, an incoming picture. Plain texts and links are thus
// outgoing, emoji and pictures incoming.
MessageDef::Message mixed(qint64 id, const Fixtures &f)
{
    MessageDef::Message m;
    m.incoming = id % 2;
    m.fromId = m.incoming ? 2002 : 1001;
    m.toId = m.incoming ? 1001 : 2002;
    m.headImg = f.head;
    m.svrmsgid = id;
    m.msgtime = kTime + unsigned(id % 100000);
    m.dataType = 11;
    switch (id % 4) {
    case 0:
        m.content.text = QStringLiteral("今天大盘震荡，注意仓位控制 %1").arg(id);
        break;
    case 1:
        m.content.text = QStringLiteral("收到 ") + QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral(" 谢谢");
        // The same four UTF-8 bytes name the emoji file that main saves, F09F9880.png.
        break;
    case 2:
        m.content.text = QStringLiteral("see https://a.example/report/%1 for details").arg(id);
        break;
    default:
        // Replaces the type set above for the text kinds; the text stays empty.
        m.dataType = 13;
        m.content.image.localUrl = f.picture;
        break;
    }
    return m;
}

// Asking for the document size makes a lazy text layout finish, and processing events then handles
// what is queued. Without both, deferred work would fall outside the timed span or into the next
// one.
void settle(Imx::TextBrowser &view)
{
    view.document()->documentLayout()->documentSize();
    QCoreApplication::processEvents();
}

// Sorts its own copy. With five rounds it takes index 2; the list must not be empty.
double medianMs(std::vector<qint64> ns)
{
    std::sort(ns.begin(), ns.end());
    return ns[ns.size() / 2] / 1e6;
}

void measure(int shown, const Fixtures &f)
{
    Imx::TextBrowser view(nullptr, QStringLiteral("bench"));
    view.resize(600, 800);
    view.setEmojiFolder(f.emojiDir);
    view.show();
    QCoreApplication::processEvents();

    QList<MessageDef::Message> history;
    for (int i = 0; i < shown; ++i)
        history << mixed(1000000 + i, f);
    view.addMessages(history, true);
    settle(view);

    std::vector<qint64> prepend;
    std::vector<qint64> append;
    // Round 0 uses ids 1 to 50 for the older page and 51 to 100 for the newer, and round 1 starts
    // at 101. All stay below 1000000, where the history begins, so no id repeats within the view.
    qint64 nextId = 1;
    QElapsedTimer timer;
    for (int round = 0; round < kRounds; ++round) {
        QList<MessageDef::Message> older;
        QList<MessageDef::Message> newer;
        for (int i = 0; i < kPageSize; ++i) {
            older << mixed(nextId, f);
            newer << mixed(nextId + kPageSize, f);
            ++nextId;
        }
        nextId += kPageSize;
        // Both pages are built before the clock starts, so only the view's work is timed. The view
        // keeps what each round adds, growing by 100 messages a round.
        timer.start();
        view.addMessages(older, false);
        settle(view);
        prepend.push_back(timer.nsecsElapsed());
        timer.start();
        view.addMessages(newer, true);
        settle(view);
        append.push_back(timer.nsecsElapsed());
    }
    const double p = medianMs(prepend);
    const double a = medianMs(append);
    std::printf("%6d shown: prepend 50 %8.1f ms, append 50 %8.1f ms, ratio %.2f\n", shown, p, a, p / a);
    std::fflush(stdout);
}

// Resident memory that 1,000 more shown messages add to a view that already
// shows 1,000 (fonts, pictures and the widget are then paid for). Measured
// first, before freed memory of other views can be reused.
void measureMemory(const Fixtures &f)
{
    constexpr int kWarm = 1000;
    // Added in nine chunks of kWarm, to average the growth over many messages.
    constexpr int kMore = 9000;
    Imx::TextBrowser view(nullptr, QStringLiteral("bench"));
    view.resize(600, 800);
    view.setEmojiFolder(f.emojiDir);
    view.show();
    QList<MessageDef::Message> warm;
    for (int i = 0; i < kWarm; ++i)
        warm << mixed(2000000 + i, f);
    view.addMessages(warm, true);
    settle(view);
    const qint64 before = residentBytes();
    for (int chunk = 0; chunk < kMore / kWarm; ++chunk) {
        QList<MessageDef::Message> more;
        for (int i = 0; i < kWarm; ++i)
            more << mixed(3000000 + chunk * kWarm + i, f);
        view.addMessages(more, true);
    }
    settle(view);
    const qint64 after = residentBytes();
    // Scales the growth to 1,000 messages: 92,160 KiB over 9,000 prints as 10,240.
    if (before > 0 && after > 0)
        std::printf("memory: %.0f KiB per 1,000 shown messages\n", (after - before) / 1024.0 * kWarm / kMore);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const bool quick = app.arguments().contains(QStringLiteral("--quick"));
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    Fixtures f;
    f.head = dir.filePath(QStringLiteral("head.png"));
    f.picture = dir.filePath(QStringLiteral("picture.png"));
    f.emojiDir = dir.filePath(QStringLiteral("emoji"));
    QDir().mkpath(f.emojiDir);
    // A new QImage has uninitialised pixels, hence the fill before saving.
    QImage head(48, 48, QImage::Format_RGB32);
    head.fill(Qt::darkGreen);
    QImage picture(240, 160, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QImage emoji(32, 32, QImage::Format_ARGB32);
    emoji.fill(Qt::yellow);
    if (!head.save(f.head) || !picture.save(f.picture)
        || !emoji.save(QDir(f.emojiDir).filePath(QStringLiteral("F09F9880.png"))))
        return 1;

    if (!quick)
        measureMemory(f);
    const std::vector<int> sizes = quick ? std::vector<int>{1000} : std::vector<int>{1000, 5000, 10000};
    for (int shown : sizes)
        measure(shown, f);
    return 0;
}
