// The contact search box: matching, choosing, closing, and head images fetched
// from a real HTTP server on 127.0.0.1 for the rows in sight only.

#include "searchui/imsearchdelegate.h"
#include "searchui/imsearchmodel.h"
#include "searchui/imsearchui.h"
#include "searchui/imsearchview.h"
#include "searchui/searchfaceinputwnd.h"
#include "searchui/searchheadsource.h"

#include "heavypictures.h"
#include "pythonpeer.h"
#include "resource/resourcehelper.h"
#include "threadcpu.h"
#include "threadpool/threadpool.h"
#include "vornimagesmgr.h"
#include "vornuserdatamgr.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QBoxLayout>
#include <QPainter>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QListView>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>

// The data tables carry lists of uids as a column, and the type of a column must be known to Qt's
// meta-type system.
Q_DECLARE_METATYPE(QList<quint64>)

namespace {

// Without a url the contact has no head address, which suits the cases that are not about
// pictures.
SearchItemData contact(const QString &name, const QString &nickname, quint64 uid, const QString &url = QString())
{
    SearchItemData item;
    item.name = name;
    item.nickname = nickname;
    item.uid = uid;
    item.url = url;
    return item;
}

// Reads the model and not the widget, so it says nothing about whether the list is on screen.
// Cases check isVisible() separately.
QList<quint64> shownUids(IMSearchUi &box)
{
    QList<quint64> uids;
    IMSearchModel *model = box.dropDown()->searchModel();
    for (int row = 0; row < model->rowCount(); ++row)
        uids.append(model->index(row).data().value<SearchItemData>().uid);
    return uids;
}

// Sends one key event per character, so a longer text runs a search for every prefix on the way:
// "Visible" makes seven.
void typeText(IMSearchUi &box, const QString &text)
{
    QTest::keyClicks(box.inputRow()->getInput(), text);
}

// Counts the paints of the widget it watches.
class PaintCounter : public QObject
{
public:
    // Qt removes the filter by itself when the counter is destroyed, so the counter may go before
    // the widget.
    explicit PaintCounter(QWidget *widget)
    {
        widget->installEventFilter(this);
    }
    int paints = 0;

protected:
    // Returning false lets the event go on to the widget, which still paints. The count rises
    // before that paint is carried out.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace

class TstIMSearchUi : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void matches_data();
    void matches();
    void caption_data();
    void caption();
    void choosingEmptiesFieldAndEmitsOnce_data();
    void choosingEmptiesFieldAndEmitsOnce();
    void pressOutsideClosesOnlyOwnList();
    void setDataWaitsForNextKeystroke();
    void movingHostWindowMovesListAndSearchesAgain();
    void hidingHostWindowHidesList();
    void headsOnlyForVisibleRows();
    void destroyedWithPendingDownloadRunsNoCallback();
    void modelPassesTester();
    void headReadOnAWorker_data();
    void headReadOnAWorker();

private:
    // The port is 0 until initTestCase() has started the server, so addresses must be built after
    // that.
    QString url(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path); }
    QJsonObject stats();
    QStringList requestedPaths(const QString &prefix);

    // Members are destroyed in reverse order: should cleanupTestCase() not have done its work, the
    // helper still goes before the server process, and the directory last.
    QTemporaryDir m_base;
    QProcess m_server;
    quint16 m_port = 0;
    std::unique_ptr<ResourceHelper> m_helper;
};

void TstIMSearchUi::initTestCase()
{
    QVERIFY(m_base.isValid());
    // The base directory and the user are set before the helper is initialised, and they point
    // into a temporary directory that is removed with the test object.
    VornUserDataMgr::getInstance()->setBaseDir(m_base.path());
    VornUserDataMgr::getInstance()->setCurrentUserId(QStringLiteral("26"));
    ThreadPool::GetInstance()->Init(4);
    m_port = PythonPeer::start(m_server, QStringLiteral(VORN_SOURCE_DIR "/tests/peers/resource_server.py"));
    QVERIFY(m_port != 0);
    m_helper.reset(new ResourceHelper);
    m_helper->init();
    // Hands over a plain pointer while m_helper keeps the ownership. It must be taken back before
    // the helper is deleted.
    Imx::setSearchHeadHelper(m_helper.get());
}

// Undoes initTestCase() backwards: the search code lets go of the helper first, then the helper is
// deleted, then the pool and the server stop.
void TstIMSearchUi::cleanupTestCase()
{
    Imx::setSearchHeadHelper(nullptr);
    m_helper.reset();
    ThreadPool::GetInstance()->UnInit();
    PythonPeer::stop(m_server);
}

void TstIMSearchUi::cleanup()
{
    // Head fetches of one case must not be counted in the next.
    QTest::qWait(50);
}

// Asks the test server what it has been asked for. If no answer comes within five seconds the
// result is an empty object, which callers see as no requests at all. Waiting runs the event loop,
// so downloads and repaints move on during the call.
QJsonObject TstIMSearchUi::stats()
{
    QNetworkAccessManager manager;
    // Declared after the manager, so the reply is deleted first; the manager would otherwise
    // delete it as its child.
    std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(QUrl(url("/stats")))));
    QSignalSpy done(reply.get(), &QNetworkReply::finished);
    if (!done.wait(5000))
        return {};
    return QJsonDocument::fromJson(reply->readAll()).object();
}

// The paths are keys of a JSON object, so each appears once however often it was fetched. The
// result is sorted, and the expected lists must be in the same order.
QStringList TstIMSearchUi::requestedPaths(const QString &prefix)
{
    QStringList paths;
    const QJsonObject all = stats();
    for (auto it = all.begin(); it != all.end(); ++it) {
        if (it.key().startsWith(prefix))
            paths.append(it.key());
    }
    paths.sort();
    return paths;
}

void TstIMSearchUi::matches_data()
{
    QTest::addColumn<QList<SearchItemData>>("contacts");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<quint64>>("expected"); // empty: no list shown

    const QList<SearchItemData> people = {contact("AB", "", 1), contact("Xabc", "", 2), contact("Zed", "cab", 3),
                                          contact("abba", "ab", 4), contact("nobody", "none", 5)};
    // "AB" differs in case and drops out. "Xabc" and "abba" contain "ab" in the name, "Zed" in its
    // nickname "cab", and "nobody" in neither, which leaves 2, 3 and 4.
    QTest::newRow("case-sensitive, name then nickname") << people << "ab" << QList<quint64>{2, 3, 4};
    // The match sits at the end of the first name, is the whole of the second and begins the
    // third, and still the given order 9, 3, 7 stands: there is no ranking.
    QTest::newRow("host order, whatever the position")
        << QList<SearchItemData>{contact("qqb", "", 9), contact("b", "", 3), contact("bq", "", 7)} << "b"
        << QList<quint64>{9, 3, 7};
    QTest::newRow("no match") << people << "xyz" << QList<quint64>{};
    QTest::newRow("no contacts") << QList<SearchItemData>{} << "ab" << QList<quint64>{};
    QTest::newRow("upper case finds only upper case") << people << "AB" << QList<quint64>{1};
}

void TstIMSearchUi::matches()
{
    QFETCH(QList<SearchItemData>, contacts);
    QFETCH(QString, text);
    QFETCH(QList<quint64>, expected);

    IMSearchUi box;
    box.setData(contacts);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    typeText(box, text);
    // Checked right after the last key, so the list opens or stays closed within the keystroke
    // itself.
    QCOMPARE(box.dropDown()->isVisible(), !expected.isEmpty());
    if (!expected.isEmpty())
        QCOMPARE(shownUids(box), expected);

    // Emptying the text closes the list.
    box.inputRow()->getInput()->clear();
    QVERIFY(!box.dropDown()->isVisible());
}

// Six and six characters are shown together with three spaces between them. One more in the name
// and the nickname is left out whole instead of being shortened. Without a name the nickname
// stands alone, with no spaces before it.
void TstIMSearchUi::caption_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("nickname");
    QTest::addColumn<QString>("caption");

    QTest::newRow("6 + 6 fits") << "AAAAAA" << "bbbbbb" << "AAAAAA   bbbbbb";
    QTest::newRow("7 + 6 name only") << "AAAAAAA" << "bbbbbb" << "AAAAAAA";
    QTest::newRow("no name") << "" << "nick" << "nick";
}

void TstIMSearchUi::caption()
{
    QFETCH(QString, name);
    QFETCH(QString, nickname);
    QFETCH(QString, caption);
    QCOMPARE(IMSearchDelegate::displayText(name, nickname), caption);

    // The painted row shows it too: the caption alone paints the same pixels.
    IMSearchModel model;
    model.setUserData(QVariant::fromValue(QList<SearchItemData>{contact(name, nickname, 1)}));
    IMSearchDelegate delegate;
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 232, 66);
    // Both pictures have the same size, format and white ground, and each gets a fresh painter, so
    // font and pen start out equal and any difference comes from the drawing.
    QImage painted(option.rect.size(), QImage::Format_ARGB32);
    painted.fill(Qt::white);
    {
        // The inner block ends the painter before the image is read.
        QPainter p(&painted);
        delegate.paint(&p, option, model.index(0));
    }
    QImage expected(option.rect.size(), QImage::Format_ARGB32);
    expected.fill(Qt::white);
    {
        QPainter p(&expected);
        // The text starts at 12 + 52 = 64 and is 232 - 12 - 15 - 52 = 153 wide, so it ends 15
        // pixels before the right edge. Nothing is drawn in the space left of it, as this contact
        // has no head picture.
        p.drawText(QRect(12 + 52, 0, 232 - 12 - 15 - 52, 66), Qt::AlignLeft | Qt::AlignVCenter, caption);
        // Set after the text, which must keep the painter's default pen. The line runs from x = 12
        // to 216 in the lowest of the 66 pixel rows.
        p.setPen(QColor("#ededed"));
        p.drawLine(12, 65, 232 - 15 - 1, 65);
    }
    QCOMPARE(painted, expected);
}

void TstIMSearchUi::choosingEmptiesFieldAndEmitsOnce_data()
{
    QTest::addColumn<bool>("byKeyboard");
    QTest::newRow("click") << false;
    QTest::newRow("Down, Down, Return") << true;
}

void TstIMSearchUi::choosingEmptiesFieldAndEmitsOnce()
{
    QFETCH(bool, byKeyboard);
    IMSearchUi box;
    box.setData({contact("Ann", "", 11), contact("Anna", "", 12), contact("Bob", "", 13)});
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QSignalSpy chosen(&box, &IMSearchUi::signalTextChanged);
    // Matches "Ann" in row 0 and "Anna" in row 1, but not "Bob". Both ways of choosing below aim
    // at row 1, uid 12, so they share the checks at the end.
    typeText(box, "Ann");
    QVERIFY(box.dropDown()->isVisible());

    QLineEdit *edit = box.inputRow()->getInput();
    if (byKeyboard) {
        // A fresh search has no current row: Enter alone chooses nothing.
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(chosen.count(), 0);
        // The first Down goes to row 0 and the second to row 1. Moving through the list must leave
        // the typed text as it is.
        QTest::keyClick(edit, Qt::Key_Down);
        QTest::keyClick(edit, Qt::Key_Down);
        QCOMPARE(edit->text(), QStringLiteral("Ann"));
        QTest::keyClick(edit, Qt::Key_Return);
    } else {
        IMSearchView *view = box.dropDown();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                          view->visualRect(view->searchModel()->index(1)).center());
    }
    QCOMPARE(chosen.count(), 1);
    // In spite of its name the signal carries the uid of the chosen contact.
    QCOMPARE(chosen.at(0).at(0).value<quint64>(), quint64(12));
    QVERIFY(edit->text().isEmpty());
    QVERIFY(!box.dropDown()->isVisible());
}

void TstIMSearchUi::pressOutsideClosesOnlyOwnList()
{
    QWidget host;
    auto *layout = new QHBoxLayout(&host);
    auto *left = new IMSearchUi(&host);
    auto *right = new IMSearchUi(&host);
    layout->addWidget(left);
    layout->addWidget(right);
    left->setData({contact("Ann", "", 1)});
    right->setData({contact("Ann", "", 2)});
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));

    typeText(*left, "A");
    // Typing in the second box is no mouse press, so the first list stays open beside the second.
    typeText(*right, "A");
    QVERIFY(left->dropDown()->isVisible());
    QVERIFY(right->dropDown()->isVisible());

    // A press inside the left list keeps it and closes only the right one.
    IMSearchView *leftView = left->dropDown();
    // Press and release are sent separately so that both lists can be checked while the button is
    // still down. The point lies two pixels below the top of the first row.
    QTest::mousePress(leftView->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 2));
    QVERIFY(leftView->isVisible());
    QVERIFY(!right->dropDown()->isVisible());
    QTest::mouseRelease(leftView->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 2));

    // A press on the search field itself closes its list; the next key opens it.
    QLineEdit *edit = left->inputRow()->getInput();
    QTest::mouseClick(edit, Qt::LeftButton);
    QVERIFY(!leftView->isVisible());
    // The text is now "An", which still matches "Ann".
    typeText(*left, "n");
    QVERIFY(leftView->isVisible());
}

void TstIMSearchUi::setDataWaitsForNextKeystroke()
{
    IMSearchUi box;
    box.setData({contact("Ann", "", 1), contact("Bob", "", 2)});
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    typeText(box, "A");
    QCOMPARE(shownUids(box), QList<quint64>{1});

    // New contacts arrive while the list is open. The rows on show stay as they were until the
    // text changes.
    box.setData({contact("Al", "", 3), contact("Ann", "", 1), contact("Amy", "", 4)});
    QCOMPARE(shownUids(box), QList<quint64>{1});
    QVERIFY(box.dropDown()->isVisible());
    typeText(box, "n");
    // "An" matches just "Ann" in the new contacts, as it did in the old, so this result cannot
    // tell them apart. The next search can: "A" finds all three, in the order given.
    QCOMPARE(shownUids(box), QList<quint64>{1});
    // setText() sends no key events, so this also shows that any change of the text starts a
    // search.
    box.inputRow()->getInput()->setText("A");
    QCOMPARE(shownUids(box), (QList<quint64>{3, 1, 4}));
}

void TstIMSearchUi::movingHostWindowMovesListAndSearchesAgain()
{
    QWidget mainWindow;
    // The two cases that expect the list to follow its host window both give the window this
    // object name.
    mainWindow.setObjectName("MainWindow");
    auto *box = new IMSearchUi(&mainWindow);
    (new QVBoxLayout(&mainWindow))->addWidget(box);
    mainWindow.move(100, 100);
    mainWindow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&mainWindow));
    box->setData({contact("Ann", "", 1)});
    typeText(*box, "A");
    const QPoint before = box->dropDown()->pos();
    // The list opens in screen coordinates, left-aligned with the input row and 6 pixels below it.
    QCOMPARE(before, box->inputRow()->mapToGlobal(QPoint(0, box->inputRow()->height() + 6)));

    // On its own this leaves the open list unchanged. That 2 appears in the end shows that the
    // move started a new search.
    box->setData({contact("Al", "", 2), contact("Ann", "", 1)});
    mainWindow.move(300, 250);
    // The window system may report the move later, so the position is waited for.
    QTRY_COMPARE_WITH_TIMEOUT(box->dropDown()->pos(), box->inputRow()->mapToGlobal(QPoint(0, box->inputRow()->height() + 6)),
                              60000);
    // The comparison above would also hold if nothing had moved at all; this one rules that out.
    QVERIFY(box->dropDown()->pos() != before);
    QCOMPARE(shownUids(*box), (QList<quint64>{2, 1}));
    QVERIFY(box->dropDown()->isVisible());
}

void TstIMSearchUi::hidingHostWindowHidesList()
{
    QWidget mainWindow;
    mainWindow.setObjectName("MainWindow");
    auto *box = new IMSearchUi(&mainWindow);
    (new QVBoxLayout(&mainWindow))->addWidget(box);
    mainWindow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&mainWindow));
    box->setData({contact("Ann", "", 1)});
    typeText(*box, "A");
    QVERIFY(box->dropDown()->isVisible());
    mainWindow.hide();
    // No wait here: the list has to be gone as soon as the window is hidden.
    QVERIFY(!box->dropDown()->isVisible());
}

void TstIMSearchUi::headsOnlyForVisibleRows()
{
    QList<SearchItemData> contacts;
    // Numbers in the paths are padded to two digits, so 02 sorts before 10 and the sorted paths
    // follow the order of the rows.
    for (int i = 0; i < 20; ++i)
        contacts.append(contact(QStringLiteral("Visible%1").arg(i), "", 100 + i,
                                url(QStringLiteral("/ok/visible/%1.png").arg(i, 2, 10, QChar('0')))));
    IMSearchUi box;
    box.setData(contacts);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    typeText(box, "Visible");
    IMSearchView *view = box.dropDown();
    QVERIFY(view->isVisible());
    // A row that is partly in sight counts as well: a height of 330 gives 5 rows, and 331 gives 6.
    const int count = int(std::ceil(view->height() / 66.0));
    // With all 20 rows in sight there would be no row left to show that unseen heads are not
    // fetched.
    QVERIFY2(count > 0 && count < 20, qPrintable(QString::number(count)));

    QStringList expected;
    for (int i = 0; i < count; ++i)
        expected.append(QStringLiteral("/ok/visible/%1.png").arg(i, 2, 10, QChar('0')));
    // Every search asks again for the same window; the cache answers repeats.
    QTRY_COMPARE_WITH_TIMEOUT(requestedPaths("/ok/visible/"), expected, 10000);
    IMSearchModel *model = view->searchModel();
    // Waits for the last row in sight to get its local file. The row after it must still have
    // none.
    QTRY_VERIFY_WITH_TIMEOUT(!model->index(count - 1).data().value<SearchItemData>().headPath.isEmpty(), 10000);
    QVERIFY(model->index(count).data().value<SearchItemData>().headPath.isEmpty());
    QCOMPARE(model->index(0).data().value<SearchItemData>().headPath, m_helper->getFileByUrl(contacts.at(0).url));

    // Scrolling down fetches the new window only.
    view->scrollTo(model->index(19), QAbstractItemView::PositionAtBottom);
    const int first = view->indexAt(view->viewport()->rect().topLeft()).row();
    QVERIFY(first > 0);
    // The window can reach past the end, hence the limit of 20. At a height of 340, count is 6 and
    // row 19 at the bottom puts row 14 at the top, so rows 14 to 19 are expected.
    for (int i = first; i < std::min(first + count, 20); ++i) {
        const QString path = QStringLiteral("/ok/visible/%1.png").arg(i, 2, 10, QChar('0'));
        // The two windows may overlap, and a path fetched before is listed once by the server.
        if (!expected.contains(path))
            expected.append(path);
    }
    expected.sort();
    QTRY_COMPARE_WITH_TIMEOUT(requestedPaths("/ok/visible/"), expected, 10000);
}

void TstIMSearchUi::destroyedWithPendingDownloadRunsNoCallback()
{
    {
        // The inner block destroys the box while the server is still holding back its answer.
        IMSearchUi box;
        box.setData({contact("Held", "", 1, url("/hold/head.png"))});
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        typeText(box, "H");
        QVERIFY(box.dropDown()->isVisible());
        // The box may go only after the request has reached the server; earlier there might be no
        // download to outlive it.
        QTRY_COMPARE_WITH_TIMEOUT(requestedPaths("/hold/"), QStringList{"/hold/head.png"}, 60000);
    }
    // The held answer comes after the box is gone; under the address checker a
    // callback into the deleted view would fail this test.
    QTRY_VERIFY_WITH_TIMEOUT(!stats().value("/hold/head.png").toObject().value("sha256").toString().isEmpty(), 60000);
    QTest::qWait(1500); // the answer, on its way, lands
    int calls = 0;
    // The shared helper must still work after the box has gone: a new download finishes and calls
    // back once.
    m_helper->downLoadFile({url("/ok/after.png")}, [&](unsigned int) { ++calls; });
    QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 60000);
}

void TstIMSearchUi::modelPassesTester()
{
    IMSearchUi box;
    QList<SearchItemData> contacts;
    for (int i = 0; i < 12; ++i)
        contacts.append(contact(QStringLiteral("Name%1").arg(i), QStringLiteral("nick%1").arg(i), 200 + i,
                                url(QStringLiteral("/ok/tester/%1.png").arg(i))));
    box.setData(contacts);
    IMSearchModel *model = box.dropDown()->searchModel();
    // Attached while the model is still empty, so it watches each later change of the rows,
    // including those made by typing.
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    typeText(box, "Name1");
    QCOMPARE(model->rowCount(), 3); // Name1, Name10, Name11
    QTRY_VERIFY_WITH_TIMEOUT(!model->index(2).data().value<SearchItemData>().headPath.isEmpty(), 10000);
    // The head path travels inside the item of the display role; there is no decoration.
    QVERIFY(!model->data(model->index(0), Qt::DecorationRole).isValid());
    // The arguments are a first row and a number of rows. Of three rows, a window from row 2 holds
    // one item, and a window from row 3 holds none.
    QCOMPARE(model->recentItem(2, 5).size(), 1);
    QVERIFY(model->recentItem(3, 5).isEmpty());
    // A window reaching past the last row signals only rows that exist.
    model->updateForItem(1, 10, model->recentItem(1, 10));
    // A value that is not a list of contacts leaves the model empty.
    model->setUserData(QVariant(42));
    QCOMPARE(model->rowCount(), 0);
    model->setUserData(QVariant::fromValue(contacts));
    // Filling the model directly skips the search, so all 12 contacts are rows, and refresh()
    // keeps them.
    model->refresh();
    QCOMPARE(model->rowCount(), 12);
    box.dropDown()->hisotryClear();
    QCOMPARE(model->rowCount(), 0);
}

void TstIMSearchUi::headReadOnAWorker_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("rows");
    QTest::newRow("ordinary PNG") << "ordinary" << 1;
    // Contacts whose heads are each within every limit, and dear.
    QTest::newRow("8 progressive JPEGs 2500 x 2500 of noise") << "progressive-noise" << 8;
}

// The rows' head files are read on the workers: the list paints its rows
// without them, and again by itself once the pictures have come.
void TstIMSearchUi::headReadOnAWorker()
{
    QFETCH(QString, kind);
    QFETCH(int, rows);
    QString path;
    if (kind == QLatin1String("ordinary")) {
        // One plain colour, so the pixel at the centre of the head is known beforehand.
        QImage red(64, 64, QImage::Format_RGB32);
        red.fill(Qt::red);
        path = m_base.filePath(QStringLiteral("red-head.png"));
        QVERIFY(red.save(path, "PNG"));
    } else {
        path = HeavyPictures::progressiveNoise(m_base.path());
    }
    QVERIFY(!path.isEmpty());

    QStandardItemModel model;
    QSet<QString> paths;
    for (int i = 0; i < rows; ++i) {
        SearchItemData item = contact(QStringLiteral("Head%1").arg(i), QString(), quint64(70 + i));
        item.headPath = path;
        // Pictures are requested by path, so rows sharing one file would count as a single load.
        // Each further row gets its own copy.
        if (i > 0) {
            item.headPath = m_base.filePath(QStringLiteral("row%1-%2").arg(i).arg(QFileInfo(path).fileName()));
            // QFile::copy() does not overwrite and fails if the target exists.
            QFile::remove(item.headPath);
            QVERIFY(QFile::copy(path, item.headPath));
        }
        paths.insert(item.headPath);
        auto *row = new QStandardItem;
        row->setData(QVariant::fromValue(item), Qt::DisplayRole);
        model.appendRow(row);
    }
    // A plain list view and a standard model stand in for the search list. The delegate is tested
    // alone, with local head files and no download.
    QListView view;
    view.setItemDelegate(new IMSearchDelegate(&view));
    // Room for one row more than needed, so that all rows are painted and ask for their pictures.
    view.resize(300, IMSearchDelegate::kRowHeight * (rows + 1));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    PaintCounter counter(view.viewport());
    // The repaint the last arrival asks for may run in the same pass of the
    // event loop: the paints are counted from the signal itself.
    QSet<QString> arrived;
    // Overwritten at each arrival, so in the end it holds the number of paints at the last one. It
    // stays at -1 if none comes.
    int paintsAtArrival = -1;
    // The lambda uses locals of this function while the images manager lives on. This object is
    // the receiver and is destroyed before those locals, which ends the connection.
    QObject context;
    connect(VornImagesMgr::instance(), &VornImagesMgr::pixmapReady, &context, [&](const QString &one) {
        arrived.insert(one);
        paintsAtArrival = counter.paints;
    });

    // Counts the processor time of the GUI thread alone, so work done by the workers does not add
    // to it. Layout and repaint() are both forced inside the block, otherwise the painting would
    // fall outside the measurement.
    const qint64 guiMs = ThreadCpu::msOf([&] {
        view.setModel(&model);
        view.doItemsLayout(); // else laid out at the next pass of the event loop
        view.viewport()->repaint();
    });
    qInfo("%s: GUI thread %lld ms of CPU", qPrintable(kind), guiMs);
    QVERIFY2(guiMs <= 200, QByteArray::number(guiMs));
    QVERIFY(counter.paints > 0);
    // Every row has asked for its picture, and none has been delivered yet, since the event loop
    // has not run since the paint.
    QCOMPARE(VornImagesMgr::instance()->pendingCount(), rows);
    // The first head's round: 42 px, 12 px in from the row's left and top.
    const QPoint centre(12 + 21, 12 + 21);
    // grab() paints the viewport too and so raises the counter. It is done here before any
    // arrival, and again below only after the paints have been compared.
    const QColor empty = view.viewport()->grab().toImage().pixelColor(centre);
    QVERIFY(empty != QColor(Qt::red));

    QTRY_COMPARE_WITH_TIMEOUT(arrived.size(), rows, 30000);
    QCOMPARE(arrived, paths);
    QVERIFY(paintsAtArrival > 0);
    // The test asks for no repaint here, so a higher count means the list repainted by itself.
    QTRY_VERIFY_WITH_TIMEOUT(counter.paints > paintsAtArrival, 60000);
    QVERIFY(!VornImagesMgr::instance()->getPixmap(path).isNull());
    const QColor shown = view.viewport()->grab().toImage().pixelColor(centre);
    // The colour of the noise at this point is not known, so for it the check is just that
    // something other than the blank has been painted.
    if (kind == QLatin1String("ordinary"))
        QCOMPARE(shown, QColor(Qt::red));
    else
        QVERIFY(shown != empty);
}

QTEST_MAIN(TstIMSearchUi)
#include "tst_imsearchui.moc"
