// The contact search drop-down follows its host window when the window
// manager moves it, and searches again with the current text.

#include "searchui/imsearchmodel.h"
#include "searchui/imsearchui.h"
#include "searchui/imsearchview.h"
#include "searchui/searchfaceinputwnd.h"

#include "xvfbsession.h"

#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {
XvfbSession *g_x = nullptr;

SearchItemData contact(const QString &name, quint64 uid)
{
    SearchItemData item;
    item.name = name;
    item.uid = uid;
    return item;
}

QList<quint64> shownUids(IMSearchUi &box)
{
    QList<quint64> uids;
    IMSearchModel *model = box.dropDown()->searchModel();
    for (int row = 0; row < model->rowCount(); ++row)
        uids.append(model->index(row).data().value<SearchItemData>().uid);
    return uids;
}

QPoint expectedListPosition(IMSearchUi &box)
{
    return box.inputRow()->mapToGlobal(QPoint(0, box.inputRow()->height() + 6));
}
} // namespace

class TstIMSearchUiXvfb : public QObject
{
    Q_OBJECT

private slots:
    void windowManagerMoveCarriesTheList();
};

void TstIMSearchUiXvfb::windowManagerMoveCarriesTheList()
{
    if (!g_x)
        QSKIP("no private X server with a window manager");
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));

    QWidget host;
    host.setObjectName(QStringLiteral("MainWindow"));
    host.setWindowTitle(QStringLiteral("SearchHostWindow"));
    auto *box = new IMSearchUi(&host);
    (new QVBoxLayout(&host))->addWidget(box);
    host.resize(400, 200);
    host.move(100, 100);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    const QStringList ids = g_x->waitForWindows(QStringLiteral("^SearchHostWindow$"), 5000);
    QCOMPARE(ids.size(), 1);

    box->setData({contact(QStringLiteral("Ann"), 1)});
    QTest::keyClicks(box->inputRow()->getInput(), QStringLiteral("A"));
    QVERIFY(box->dropDown()->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(box->dropDown()->pos(), expectedListPosition(*box), 60000);
    const QPoint before = box->dropDown()->pos();

    box->setData({contact(QStringLiteral("Al"), 2), contact(QStringLiteral("Ann"), 1)});
    QVERIFY(g_x->run(QStringLiteral("xdotool"), {QStringLiteral("windowmove"), QStringLiteral("--sync"), ids.first(),
                                                 QStringLiteral("420"), QStringLiteral("360")})
                .ok());
    QTRY_VERIFY_WITH_TIMEOUT(box->dropDown()->pos() != before, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(box->dropDown()->pos(), expectedListPosition(*box), 5000);
    QVERIFY(box->dropDown()->isVisible());
    QCOMPARE(shownUids(*box), (QList<quint64>{2, 1}));

    // The X server agrees on where the list now is.
    QTRY_VERIFY_WITH_TIMEOUT(g_x->windowGeometry(QString::number(box->dropDown()->winId())).topLeft()
                                 == expectedListPosition(*box),
                             5000);
}

int main(int argc, char **argv)
{
    // The server must be up before the application picks its platform.
    std::unique_ptr<XvfbSession> x;
    if (XvfbSession::missingTools().isEmpty()) {
        x = std::make_unique<XvfbSession>();
        if (x->start(QSize(1280, 1024), true)) {
            qputenv("DISPLAY", x->display().toLocal8Bit());
            qputenv("QT_QPA_PLATFORM", "xcb");
            g_x = x.get();
        } else {
            x.reset();
        }
    }
    QApplication app(argc, argv);
    TstIMSearchUiXvfb test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_imsearchuixvfb.moc"
