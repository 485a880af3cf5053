#include "CalandarCtrl/calandarbutton.h"
#include "CalandarCtrl/customcalandarbasemarster.h"
#include "CalandarCtrl/vorncalandersinglectrl.h"

#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {
class Picker : public CustomCalandarBaseMarster
{
public:
    using CustomCalandarBaseMarster::CustomCalandarBaseMarster;
    int opened = 0;
    int created = 0;

protected:
    VornCalanderCtrl *createCalanderCtrl(bool hideTodayBar, QWidget *parent) override
    {
        return new VornCalanderSingleCtrl(hideTodayBar, parent);
    }
    void onCreate() override { ++created; }
    void onClickCalandarBtn() override { ++opened; }
};
} // namespace

class TestCalandarPicker : public QObject
{
    Q_OBJECT

private slots:
    void opensAtButtonEdge_data();
    void opensAtButtonEdge();
    void buttonPaintsArrow();
};

void TestCalandarPicker::opensAtButtonEdge_data()
{
    QTest::addColumn<bool>("alignRight");
    QTest::newRow("right") << true;
    QTest::newRow("left") << false;
}

void TestCalandarPicker::opensAtButtonEdge()
{
    QFETCH(bool, alignRight);
    Picker picker(alignRight);
    picker.createWg();
    QCOMPARE(picker.created, 1);
    picker.move(300, 200);
    picker.resize(200, 30);
    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picker));

    CalandarButton *btn = picker.calandarButton();
    QCOMPARE(btn->objectName(), QStringLiteral("CustomCldBtn"));
    QSignalSpy pressed(btn, &CalandarButton::signalClicked);
    QSignalSpy plainClick(btn, &QPushButton::clicked);
    QTest::mouseClick(btn, Qt::LeftButton);
    QCOMPARE(pressed.count(), 1);
    QCOMPARE(plainClick.count(), 0);
    const QPoint corner = btn->mapToGlobal(alignRight ? btn->rect().bottomRight() : btn->rect().bottomLeft());
    QCOMPARE(pressed.at(0).at(0).toPoint(), corner);
    QCOMPARE(picker.opened, 1);
    QVERIFY(btn->isMenuVisible());

    // The menu runs its own event loop; look at it from inside that loop.
    QMenu *menu = picker.menu();
    const int dx = alignRight ? -picker.calanderCtrl()->width() - 2 : 2;
    bool wasVisible = false;
    bool keptOpen = false;
    QPoint menuPos;
    QTimer::singleShot(600, menu, [&] {
        wasVisible = menu->isVisible();
        menuPos = menu->pos();
        QTest::mouseClick(menu, Qt::LeftButton, {}, QPoint(1, 1));
        keptOpen = menu->isVisible();
        QTest::mouseClick(menu, Qt::LeftButton, {}, QPoint(-20, -20));
    });
    QTimer::singleShot(5000, menu, [menu] { menu->close(); });
    QTRY_VERIFY_WITH_TIMEOUT(wasVisible && !menu->isVisible(), 8000);
    QCOMPARE(menuPos, QPoint(corner.x() + dx, corner.y() + 2));
    QVERIFY(keptOpen);
    QTRY_VERIFY_WITH_TIMEOUT(!btn->isMenuVisible(), 5000);
}

void TestCalandarPicker::buttonPaintsArrow()
{
    CalandarButton btn(QStringLiteral("2024-05-06"), true, QString(), QString());
    btn.setStyleSheet(QStringLiteral("QPushButton { background: black; border: none; }"));
    btn.resize(160, 30);
    const int textW = QFontMetrics([] {
        QFont f(QStringLiteral("Arial"));
        f.setPixelSize(12);
        return f;
    }()).horizontalAdvance(QStringLiteral("2024-05-06"));
    const int arrowX = 8 + 0 + 8 + textW + 8;
    const QPoint inArrow(arrowX + 4, 15 - 1);

    QCOMPARE(btn.grab().toImage().pixelColor(inArrow), QColor(QStringLiteral("#808080")));
    btn.slotMenuVisible(true);
    QCOMPARE(btn.grab().toImage().pixelColor(inArrow), QColor(QStringLiteral("#4f9bff")));
}

QTEST_MAIN(TestCalandarPicker)
#include "tst_calandarpicker.moc"
