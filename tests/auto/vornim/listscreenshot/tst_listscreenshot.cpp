// A conversation list on a real X server, captured with ImageMagick's
// import: the Windows family names resolve to the CJK font, the unread badge
// is red where it belongs, a count above 99 shows as dots, and in either skin
// the rows' light text stands on a dark list with the heads drawn.

#include "StyleSheet/stylesheet.h"
#include "datamgr/iminnerdatamgr.h"
#include "diagnosis/diagnosticstocktreeview.h"
#include "immsgmanager/immsgmanager.h"
#include "lists/conversation/conversationlistprovider.h"
#include "lists/conversation/conversationlistview.h"
#include "lists/conversation/conversationmodel.h"
#include "records/itemroles.h"
#include "pixelchecks.h"
#include "vorncfg.h"

#include <QFontInfo>
#include <QProcess>
#include <QtTest>

using namespace Imx;
using namespace PixelChecks;

namespace {

constexpr int kRowHeight = 65;
constexpr int kWidth = 250;

QImage grab(const QWidget &window)
{
    QProcess import;
    import.start(QStringLiteral("import"),
                 {QStringLiteral("-window"), QString::number(window.winId()), QStringLiteral("png:-")});
    if (!import.waitForFinished(60000) || import.exitCode() != 0)
        return QImage();
    return QImage::fromData(import.readAllStandardOutput(), "PNG").convertToFormat(QImage::Format_RGB32);
}

// Three customers without a picture of their own, none read.
void setThreeCustomers()
{
    QVector<InnerCustomer> vec;
    QMap<quint64, InnerCustomer> map;
    QVector<UserItem> rows;
    for (quint64 uid = 1; uid <= 3; ++uid) {
        InnerCustomer inner;
        inner.customer.userinfo.uid = uid;
        inner.customer.userinfo.name = QStringLiteral("客户%1").arg(uid).toStdString();
        vec.append(inner);
        map.insert(uid, inner);
        UserItem row;
        row.uid = uid;
        row.msgTime = 0xFFFFFFFFu;
        rows.append(row);
    }
    ImInnerDataMgr::instance()->setMailList(vec, map);
    ImInnerDataMgr::instance()->setConversationVec(rows);
}

} // namespace

class TstListScreenshot : public QObject
{
    Q_OBJECT

private slots:
    void windowsFamiliesAreTheCjkFont_data();
    void windowsFamiliesAreTheCjkFont();
    void badgesOnScreen();
    void rowsReadableInEitherSkin_data();
    void rowsReadableInEitherSkin();
};

void TstListScreenshot::windowsFamiliesAreTheCjkFont_data()
{
    QTest::addColumn<QString>("family");
    QTest::newRow("Microsoft YaHei") << QStringLiteral("Microsoft YaHei");
    QTest::newRow("SimSun") << QStringLiteral("SimSun");
}

void TstListScreenshot::windowsFamiliesAreTheCjkFont()
{
    QFETCH(QString, family);
    QFont font(family);
    font.setPixelSize(14);
    QVERIFY2(QFontInfo(font).family().contains(QStringLiteral("CJK")), qPrintable(QFontInfo(font).family()));
    QVERIFY(QFontMetrics(font).inFont(QChar(0x8bca))); // 诊
}

void TstListScreenshot::badgesOnScreen()
{
    IMMsgManager::instance()->setRequestRecorderForTest([](const IMMsgManager::TestRequest &) {});
    Vorncfg::getInstance()->setClientVersionType(4);
    setThreeCustomers();

    ConversationListView view(nullptr, QStringLiteral("screen/conversations"));
    view.setStyleSheet(QStringLiteral("QListView { background: #202830; border: none; }"
                                      "QListView::item { height: 65px; }"));
    view.setFixedSize(kWidth, 3 * kRowHeight);
    view.afterActive();
    QVector<UserItem> counted = view.provider()->conversations();
    counted[0].unreadCount = 100;
    counted[1].unreadCount = 7;
    view.conversationModel()->setConversations(counted);
    view.selectionModel()->clearSelection();
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    // The server may show the window before its first paint: grab until the
    // first badge is there, for a bounded time.
    QImage screen;
    // A minute at most, for a busy machine.
    for (int attempt = 0; attempt < 400; ++attempt) {
        QTest::qWait(150);
        screen = grab(view);
        if (!screen.isNull() && QColor(screen.pixel(kWidth - 16, kRowHeight - 5)) == QColor(Qt::red))
            break;
    }
    QVERIFY(!screen.isNull());
    QCOMPARE(screen.size(), QSize(kWidth, 3 * kRowHeight));
    for (int row = 0; row < 3; ++row) {
        const int right = kWidth - 1;
        const int bottom = row * kRowHeight + kRowHeight - 1;
        const QColor centre(screen.pixel(right - 15, bottom - 10));
        if (row == 2) {
            QVERIFY(centre != QColor(Qt::red));
            continue;
        }
        QCOMPARE(QColor(screen.pixel(right - 15, bottom - 4)), QColor(Qt::red));
        if (row == 0)
            QCOMPARE(centre, QColor(Qt::red));
        // The white count text inside the badge, and the white name.
        QVERIFY(hasBright(screen, QRect(QPoint(right - 25, bottom - 20), QPoint(right - 5, bottom - 2))));
        QVERIFY(hasBright(screen, QRect(65, row * kRowHeight + 5, 60, 20)));
    }
    view.afterDeactive();
    IMMsgManager::instance()->setRequestRecorderForTest(nullptr);
}

void TstListScreenshot::rowsReadableInEitherSkin_data()
{
    QTest::addColumn<int>("skin");
    QTest::newRow("black") << int(CStyleSheet::Black);
    QTest::newRow("white") << int(CStyleSheet::White);
}

// The rows' colours are fixed for a dark list; whatever the skin gives other
// lists, these stay dark, the selected row stands out and the default heads
// (files the build draws beside the program) show.
void TstListScreenshot::rowsReadableInEitherSkin()
{
    QFETCH(int, skin);
    CStyleSheet::GetInstance()->SetStyle(CStyleSheet::EStyleSheet(skin));
    QCOMPARE(int(CStyleSheet::GetInstance()->getEStyleSheet()), skin);
    IMMsgManager::instance()->setRequestRecorderForTest([](const IMMsgManager::TestRequest &) {});
    Vorncfg::getInstance()->setClientVersionType(4);
    setThreeCustomers();

    ConversationListView view(nullptr, QStringLiteral("screen/skinned"));
    view.setFixedSize(kWidth, 3 * kRowHeight);
    view.afterActive();
    view.selectionModel()->select(view.model()->index(0, 0), QItemSelectionModel::ClearAndSelect);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QRect firstHead(5, 5, 60, kRowHeight - 10);
    QImage screen;
    // A minute at most, for a busy machine.
    for (int attempt = 0; attempt < 400; ++attempt) {
        QTest::qWait(150);
        screen = grab(view);
        if (!screen.isNull() && colourCount(screen, firstHead) > 8)
            break;
    }
    QVERIFY(!screen.isNull());

    QColor unselected;
    for (int row = 0; row < 3; ++row) {
        const int top = row * kRowHeight;
        const QColor back = mostCommon(screen, QRect(0, top, kWidth, kRowHeight));
        QVERIFY2(back.lightness() < 100, qPrintable(QStringLiteral("row %1 on %2").arg(row).arg(back.name())));
        QVERIFY2(hasBright(screen, QRect(65, top + 5, 60, 20)), qPrintable(QStringLiteral("row %1 name").arg(row)));
        const QRect head(5, top + 5, 60, kRowHeight - 10);
        QVERIFY2(colourCount(screen, head) > 8, qPrintable(QStringLiteral("row %1 head").arg(row)));
        if (row == 2)
            unselected = back;
    }
    QVERIFY(mostCommon(screen, QRect(0, 0, kWidth, kRowHeight)) != unselected);

    // The diagnosis tree's delegate paints light text as well.
    DiagnosticstockTreeView tree(nullptr);
    tree.resize(kWidth, kRowHeight);
    tree.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tree));
    const QImage treeShot = tree.grab().toImage();
    const QColor treeBack = mostCommon(treeShot, treeShot.rect());
    QVERIFY2(treeBack.lightness() < 100, qPrintable(treeBack.name()));

    view.afterDeactive();
    IMMsgManager::instance()->setRequestRecorderForTest(nullptr);
}

QTEST_MAIN(TstListScreenshot)
#include "tst_listscreenshot.moc"
