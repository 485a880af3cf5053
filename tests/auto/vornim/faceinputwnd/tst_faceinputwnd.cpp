/*
 * Drives the search box as a user would and compares what its text callback received, then renders
 * head labels and reads single pixels to prove where picture and name land. The callback tests
 * collect the reported texts in a list local to the test, so calls are checked for number and
 * order. The pixel tests work out the expected left edge from the label's own font metrics, so
 * they do not depend on which font is installed.
 */
#include "historynavigative/faceinputwnd.h"
#include "historynavigative/headlabel.h"

#include <QtTest>

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

class tst_FaceInputWnd : public QObject
{
    Q_OBJECT

private slots:
    void keysAndButtonCallBack();
    void programmaticClear_data();
    void programmaticClear();
    void headGroupIsCentred_data();
    void headGroupIsCentred();
    void missingHeadKeepsNamePlace();
};

void tst_FaceInputWnd::keysAndButtonCallBack()
{
    QStringList calls;
    FaceInputWnd box([&](const QString &text) { calls << text; });
    QCOMPARE(box.objectName(), QStringLiteral("FaceInputWnd"));
    QCOMPARE(box.lineEdit()->placeholderText(), QStringLiteral("搜索"));
    box.show();

    QTest::keyClicks(box.lineEdit(), QStringLiteral("abc"));
    QCOMPARE(calls, (QStringList{"a", "ab", "abc"}));
    // The text has not changed since the last key, so the second "abc" can only come from the
    // button.
    QTest::mouseClick(box.searchButton(), Qt::LeftButton);
    QCOMPARE(calls, (QStringList{"a", "ab", "abc", "abc"}));

    // The button sits at the edit's left end, and typed text keeps clear of it.
    QVERIFY(box.searchButton()->geometry().center().x() < box.lineEdit()->width() / 2);
    QCOMPARE(box.lineEdit()->textMargins().right(), 28);
    QVERIFY(box.lineEdit()->textMargins().left() >= 28);
    QCOMPARE(box.headLabel()->maximumHeight(), 55);
}

void tst_FaceInputWnd::programmaticClear_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("with text") << QStringLiteral("涨停") << QStringList{QString()};
    QTest::newRow("already empty") << QString() << QStringList{};
}

void tst_FaceInputWnd::programmaticClear()
{
    QFETCH(QString, before);
    QFETCH(QStringList, expected);
    QStringList calls;
    FaceInputWnd box([&](const QString &text) { calls << text; });
    box.lineEdit()->setText(before);
    // setText() may already have reported "涨停"; dropping that leaves what clear() alone causes.
    calls.clear();
    box.lineEdit()->clear();
    QCOMPARE(calls, expected);
}

void tst_FaceInputWnd::headGroupIsCentred_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("no name") << QString();
    QTest::newRow("name") << QStringLiteral("Zhang San");
}

void tst_FaceInputWnd::headGroupIsCentred()
{
    QFETCH(QString, name);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("red.png"));
    QImage red(40, 40, QImage::Format_ARGB32);
    red.fill(Qt::red);
    QVERIFY(red.save(path));

    HeadLabel label(name, path);
    label.resize(200, 55);
    const QImage shot = label.grab().toImage();
    // Head (26 wide) and name are centred as one group. With no name x is (200 - 0 - 26) / 2 = 87
    // and y is 14, so the circle's centre is read at (100, 27).
    const int x = (200 - label.fontMetrics().horizontalAdvance(name) - 26) / 2;
    const int y = (55 - 26) / 2;
    // The circle's centre is red, its corner (outside the circle) is not.
    QCOMPARE(QColor(shot.pixel(x + 13, y + 13)), QColor(Qt::red));
    QVERIFY(QColor(shot.pixel(x + 1, y + 1)) != QColor(Qt::red));
    // Two pixels beyond either side of the head, which pins its width to about 26.
    QVERIFY(QColor(shot.pixel(x - 2, y + 13)) != QColor(Qt::red));
    QVERIFY(QColor(shot.pixel(x + 28, y + 13)) != QColor(Qt::red));
}

void tst_FaceInputWnd::missingHeadKeepsNamePlace()
{
    HeadLabel label(QStringLiteral("WWWW"), QStringLiteral("/no/such/head.png"));
    label.resize(200, 55);
    QVERIFY(label.headImage().isNull());
    const QImage shot = label.grab().toImage();
    const int tw = label.fontMetrics().horizontalAdvance(QStringLiteral("WWWW"));
    const int x = (200 - tw - 26) / 2;
    // Name drawn right of the empty circle: dark pixels only from x + 32 on.
    int firstInk = -1;
    // Scans column by column from the left. If nothing dark is found firstInk stays -1 and the
    // lower bound below fails; the four pixels of play allow for the letter's own left bearing.
    for (int px = 0; px < 200 && firstInk < 0; ++px) {
        for (int py = 0; py < 55; ++py) {
            if (qGray(shot.pixel(px, py)) < 100) {
                firstInk = px;
                break;
            }
        }
    }
    QVERIFY(firstInk >= x + 32);
    QVERIFY(firstInk <= x + 36);
}

QTEST_MAIN(tst_FaceInputWnd)
#include "tst_faceinputwnd.moc"
