// The contact table and the chosen-customer strip as the X server shows them,
// with CJK text, against committed reference pictures.
// VORN_UPDATE_REFERENCE=1 writes new references after a deliberate change of
// looks, to be looked at and committed.
#include "settledpicture.h"
#include "xvfbsession.h"

#include "datamgr/iminnerdatamgr.h"
#include "groupsending/customtablewidget.h"
#include "immsgmanager/immsgmanager.h"
#include "maillist/maillistmodel.h"
#include "maillist/maillistprovider.h"
#include "maillist/maillisttabview.h"
#include "vornuserdatamgr.h"

#include <QApplication>
#include <QStyleFactory>
#include <QtTest>

namespace {

// Shows a widget with fixed rows in an X window, takes its picture once it has settled and counts
// the pixels that differ from a stored reference. initTestCase() fixes the style, the font and the
// data directory, and shots() builds the table or the strip by the row's name. A run in update
// mode replaces the reference before comparing.
constexpr double kFuzzPercent = 8.0;
// For the table, 1250 by 300 pixels, this allows 3750 differing pixels; for the strip, 560 by 200,
// it allows 1120.
constexpr double kMaxDifferingShare = 0.01;

// Fixed values keep the picture the same from run to run. Counting from 0, row 1 has the largest
// 32-bit first chat time and row 2 the largest double as assets, so extreme values are drawn
// beside ordinary ones.
QVector<Imx::InnerCustomer> rows()
{
    const char *names[] = {"张三", "李四", "王五", "赵六"};
    const char *ages[] = {"A", "B", "C", "H"};
    QVector<Imx::InnerCustomer> out;
    for (int i = 0; i < 4; ++i) {
        Imx::InnerCustomer c;
        c.customer.userinfo.uid = quint64(880100 + i);
        c.customer.userinfo.name = names[i];
        c.customer.age = ages[i];
        c.customer.shares_age = ages[3 - i];
        c.customer.assets = i == 2 ? std::numeric_limits<double>::max() : 12345.6 * (i + 1);
        c.customer.product_name = "稳健组合";
        c.customer.product_id = 7 + i;
        c.firstChatTime = i == 1 ? 0xFFFFFFFFu : 1700000000u + 3600u * i;
        c.lastChatTime = 1766000000u + 60u * i;
        c.bOnline = i % 2 == 0;
        out << c;
    }
    return out;
}

} // namespace

class tst_ContactsShot : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void shots_data();
    void shots();

private:
    QTemporaryDir m_dir;
};

void tst_ContactsShot::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X server (registered to run under xvfb-run)");
    // Without an X server the test is skipped, but a missing tool fails it.
    for (const char *tool : {"import", "convert", "compare"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QFAIL(qPrintable(QStringLiteral("missing tool: %1").arg(QLatin1String(tool))));
    }
    QVERIFY(m_dir.isValid());
    VornUserDataMgr::getInstance()->setBaseDir(m_dir.path());
    // Nothing goes to a server: requests of the table stay pending.
    IMMsgManager::instance()->setRequestRecorderForTest([](const IMMsgManager::TestRequest &) {});
    // A reference holds for one style and one font only, so neither is left to the desktop's
    // settings.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setFont(QFont(QStringLiteral("WenQuanYi Zen Hei"), 9));
}

void tst_ContactsShot::shots_data()
{
    QTest::addColumn<QString>("which");
    QTest::newRow("table") << QStringLiteral("table");
    QTest::newRow("strip") << QStringLiteral("strip");
}

void tst_ContactsShot::shots()
{
    QFETCH(QString, which);
    const QString reference = QStringLiteral(VORN_TEST_SOURCE_DIR "/data/%1.png").arg(which);
    std::unique_ptr<QWidget> widget;
    QSize size;
    if (which == QLatin1String("table")) {
        auto *view = new Imx::MailListTabView(nullptr, QString());
        view->initView();
        view->provider()->setMailListVec(rows());
        view->provider()->refreshModel();
        size = QSize(1250, 300);
        widget.reset(view);
    } else {
        auto *table = new Imx::CustomTableWidget(nullptr, QString());
        table->setTipHidden(false);
        table->addItems(rows());
        size = QSize(560, 200);
        widget.reset(table);
    }
    // A frame would add to the window, while the picture must have exactly the size checked below.
    widget->setWindowFlags(Qt::FramelessWindowHint);
    widget->setFixedSize(size);
    widget->move(0, 0);
    widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(widget.get()));
    // The X server shows every paint once two pictures in a row agree (bounded).
    const QString shot = m_dir.filePath(which + QStringLiteral(".png"));
    QString error;
    const QImage settled = SettledPicture::take(QString::number(widget->winId()), shot, XvfbSession::kWindowTimeoutMs, 100, &error);
    QVERIFY2(!settled.isNull(), qPrintable(error));
    QCOMPARE(QImage(shot).size(), size);
    if (qEnvironmentVariableIntValue("VORN_UPDATE_REFERENCE")) {
        // QFile::copy() does not overwrite, so the old reference has to go first. The comparison
        // below then runs against a copy of this same picture.
        QFile::remove(reference);
        QVERIFY(QFile::copy(shot, reference));
        qWarning("reference picture written: %s", qPrintable(reference));
    }
    QVERIFY2(QFile::exists(reference), "no reference picture; VORN_UPDATE_REFERENCE=1 writes one");
    const qint64 differing = XvfbSession::differingPixels(reference, shot, kFuzzPercent);
    // A negative count means that the comparison itself failed. It is checked first because it
    // would pass the upper limit below.
    QVERIFY2(differing >= 0, "compare failed");
    QVERIFY2(differing <= qint64(kMaxDifferingShare * size.width() * size.height()),
             qPrintable(QStringLiteral("%1 pixels differ; see %2").arg(differing).arg(m_dir.path())));
}

QTEST_MAIN(tst_ContactsShot)
#include "tst_contactsshot.moc"
