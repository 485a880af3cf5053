/*
 * Builds the dialog without a parent and reads it from outside, through child labels looked up by
 * object name, so the tests depend on those names as well as on the texts. Two helpers turn the
 * four value labels into one list, which the default and setInfo tests compare as a whole. The
 * exec test puts a hook in place of a user's answer, and the last test shows the dialog and
 * measures drawn pixels. Each test function makes its own dialog, so no texts carry over between
 * them or between data rows.
 */
#include "basewidget.h"
#include "titlebar.h"
#include "vornaboutdlg.h"

#include <QImage>
#include <QLabel>
#include <QtTest>

namespace {

// A label that isn't found yields a marker such as "<missing lab_version>", which can't be
// mistaken for a label that is there but empty.
QString text(const QWidget &dialog, const char *name)
{
    auto *label = dialog.findChild<QLabel *>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<missing %1>").arg(QLatin1String(name));
}

QStringList rows(const QWidget &dialog)
{
    // Expected lists must keep this order: version, release date, product name, version info.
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
    void captionsStartInOneColumn();
};

void tst_VornAboutDlg::defaultsAndCaptions()
{
    VornAboutDlg dialog(nullptr);
    // The parentheses around the list keep the macro from taking its commas as argument
    // separators.
    QCOMPARE(rows(dialog), (QStringList{QStringLiteral("1.1.2"), QStringLiteral("2018-08-17"),
                                        QStringLiteral("青禾理财PC客户端"), QStringLiteral("beta 20180817010102")}));
    QCOMPARE(text(dialog, "lab_max_font"), QStringLiteral("青禾理财"));
    QCOMPARE(text(dialog, "lab_min_font"), QString());
    QCOMPARE(text(dialog, "label_2"), QStringLiteral("版本号："));
    QCOMPARE(text(dialog, "label_3"), QStringLiteral("发布日期："));
    QCOMPARE(text(dialog, "label_4"), QStringLiteral("产品名称："));
    QCOMPARE(text(dialog, "label_5"), QStringLiteral("版权信息："));
    // The pointer is used unchecked here and in the next line: had either label been missing, the
    // text comparisons above would have ended the test.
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
    // An invalid QVariant leaves the defaults alone, while the rows below expect all four labels
    // to be overwritten.
    QTest::newRow("null keeps") << QVariant() << defaults;
    QTest::newRow("full map") << QVariant(QVariantMap{{"version", "5.5.0"},
                                                      {"productname", "P"},
                                                      {"releasetime", "2026-12-18"},
                                                      {"versioninfo", "rc1"}})
                              << QStringList{"5.5.0", "2026-12-18", "P", "rc1"};
    // A key absent from the map clears its label; the default date must not survive beside new
    // values.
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
        // The 7 shows both that exec() returns the hook's answer and that the hook was given this
        // dialog type; another type would give -1.
        return dynamic_cast<VornAboutDlg *>(dialog) ? 7 : -1;
    });
    VornAboutDlg dialog(nullptr);
    QCOMPARE(dialog.exec(), 7);
    // The hook is set on the class, not on this dialog, and refers to the local counter, so it
    // mustn't outlive this function.
    BaseDialog::setExecHook(nullptr);
    QCOMPARE(seen, 1);
}

// The four captions, as drawn, start at one column: 版本号 is one character
// shorter than the others and must not stand indented against them.
void tst_VornAboutDlg::captionsStartInOneColumn()
{
    VornAboutDlg dialog(nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QWidget *central = dialog.getCentralWidget();
    const QImage picture = central->grab().toImage();
    QList<int> starts;
    for (const char *name : {"label_2", "label_3", "label_4", "label_5"}) {
        auto *caption = central->findChild<QLabel *>(QString::fromLatin1(name));
        QVERIFY(caption);
        const QRect area(caption->mapTo(central, QPoint(0, 0)), caption->size());
        // The label's top left pixel serves as background, so that corner must be free of ink.
        const QRgb ground = picture.pixel(area.topLeft());
        int first = -1;
        for (int x = area.left(); x <= area.right() && first < 0; ++x)
            for (int y = area.top(); y <= area.bottom(); ++y)
                if (picture.pixel(x, y) != ground) {
                    // The break leaves only the inner loop; the outer one stops because first is
                    // no longer negative.
                    first = x;
                    break;
                }
        QVERIFY2(first >= 0, name);
        starts << first;
    }
    // One pixel of difference from the first caption is allowed: starts of 20, 21, 19, 20 pass,
    // and a 22 among them fails.
    for (int start : starts)
        QVERIFY2(qAbs(start - starts.first()) <= 1,
                 qPrintable(QStringLiteral("first inked columns %1 %2 %3 %4")
                                .arg(starts.at(0)).arg(starts.at(1)).arg(starts.at(2)).arg(starts.at(3))));
}

QTEST_MAIN(tst_VornAboutDlg)
#include "tst_vornaboutdlg.moc"
