#include "basewidget.h"
#include "titlebar.h"
#include "vornaboutdlg.h"

#include <QLabel>
#include <QtTest>

namespace {

QString text(const QWidget &dialog, const char *name)
{
    auto *label = dialog.findChild<QLabel *>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<missing %1>").arg(QLatin1String(name));
}

QStringList rows(const QWidget &dialog)
{
    return {text(dialog, "lab_version"), text(dialog, "lab_releasetime"), text(dialog, "lab_productname"),
            text(dialog, "lab_versioninfo")};
}

} // namespace

class tst_VornAboutDlg : public QObject
{
    Q_OBJECT

private slots:
    void defaultsAndCaptions();
    void setInfo_data();
    void setInfo();
    void execIsAnsweredByHook();
};

void tst_VornAboutDlg::defaultsAndCaptions()
{
    VornAboutDlg dialog(nullptr);
    QCOMPARE(rows(dialog), (QStringList{QStringLiteral("1.1.2"), QStringLiteral("2018-08-17"),
                                        QStringLiteral("青禾理财PC客户端"), QStringLiteral("beta 20180817010102")}));
    QCOMPARE(text(dialog, "lab_max_font"), QStringLiteral("青禾理财"));
    QCOMPARE(text(dialog, "lab_min_font"), QString());
    QCOMPARE(text(dialog, "label_2"), QStringLiteral("版本号："));
    QCOMPARE(text(dialog, "label_3"), QStringLiteral("发布日期："));
    QCOMPARE(text(dialog, "label_4"), QStringLiteral("产品名称："));
    QCOMPARE(text(dialog, "label_5"), QStringLiteral("版权信息："));
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("lab_max_font"))->font().pointSize(), 23);
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("lab_min_font"))->styleSheet(), QStringLiteral("color:#b08324;"));

    BaseWidget *central = dialog.getCentralWidget();
    QVERIFY(central);
    QCOMPARE(central->objectName(), QStringLiteral("VornAboutDlg"));
    QCOMPARE(central->minimumSize(), QSize(396, 310));
    QCOMPARE(central->maximumSize(), QSize(396, 310));
    QVERIFY(dialog.getTilte());
    QCOMPARE(int(dialog.titleFlags()), int(WindowControlBox::CloseButton));
}

void tst_VornAboutDlg::setInfo_data()
{
    QTest::addColumn<QVariant>("info");
    QTest::addColumn<QStringList>("expected");
    const QStringList defaults{QStringLiteral("1.1.2"), QStringLiteral("2018-08-17"),
                               QStringLiteral("青禾理财PC客户端"), QStringLiteral("beta 20180817010102")};
    QTest::newRow("null keeps") << QVariant() << defaults;
    QTest::newRow("full map") << QVariant(QVariantMap{{"version", "5.5.0"},
                                                      {"productname", "P"},
                                                      {"releasetime", "2026-12-18"},
                                                      {"versioninfo", "rc1"}})
                              << QStringList{"5.5.0", "2026-12-18", "P", "rc1"};
    QTest::newRow("no releasetime empties that row")
        << QVariant(QVariantMap{{"version", "2"}, {"productname", "P"}, {"versioninfo", "v"}})
        << QStringList{"2", QString(), "P", "v"};
    QTest::newRow("not a map empties all") << QVariant(QStringLiteral("text")) << QStringList{"", "", "", ""};
}

void tst_VornAboutDlg::setInfo()
{
    QFETCH(QVariant, info);
    QFETCH(QStringList, expected);
    VornAboutDlg dialog(nullptr);
    dialog.setInfo(info);
    QCOMPARE(rows(dialog), expected);
}

void tst_VornAboutDlg::execIsAnsweredByHook()
{
    int seen = 0;
    BaseDialog::setExecHook([&seen](BaseDialog *dialog) {
        ++seen;
        return dynamic_cast<VornAboutDlg *>(dialog) ? 7 : -1;
    });
    VornAboutDlg dialog(nullptr);
    QCOMPARE(dialog.exec(), 7);
    BaseDialog::setExecHook(nullptr);
    QCOMPARE(seen, 1);
}

QTEST_MAIN(tst_VornAboutDlg)
#include "tst_vornaboutdlg.moc"
