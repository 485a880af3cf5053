/*
 * Checks a strip of text items by its pixels, its signals and its reported current item, while
 * presses, program calls and resizes act on it. A test builds a master widget, finds the painted
 * strip among its children, and works out x positions from the same text width that the strip is
 * expected to use. Presses go to the strip, whose signal carries slot details, while the master's
 * signal carries only the chosen text. Items that do not fit are reached through a menu owned by
 * the master. Spies must be created before the action they count, or after one they should leave
 * out.
 */
#include "indmenu/indmenumaster.h"
#include "indmenu/inditem.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QtTest>

namespace {

const QStringList kItems{QStringLiteral("MA1"), QStringLiteral("MA2"), QStringLiteral("MA3"),
                         QStringLiteral("MA4"), QStringLiteral("MA5"), QStringLiteral("MA6")};

// The tests' own copy of the layout rule: text width plus 20 pixels. If a label is 25 wide, its
// slot is 45, so item 2 covers x 90 to 134. If the strip's padding changes, this must change with
// it.
int slotOf(const QWidget *w, const QString &text)
{
    return w->fontMetrics().horizontalAdvance(text) + 20;
}

// Searches columns x0 up to but not including x1 over the full height, clipped to the image. An
// empty range gives false, so a negated check needs a range that really lies inside the image.
bool hasColour(const QImage &img, int x0, int x1, bool (*match)(QRgb))
{
    for (int x = std::max(0, x0); x < std::min(img.width(), x1); ++x) {
        for (int y = 0; y < img.height(); ++y) {
            if (match(img.pixel(x, y)))
                return true;
        }
    }
    return false;
}

// The limits leave room for smoothed text edges, and one strongly coloured pixel is enough for a
// match. Green satisfies neither matcher, so the border colour set by Strip cannot be mistaken for
// text.
bool reddish(QRgb c) { return qRed(c) > 150 && qGreen(c) < 90 && qBlue(c) < 90; }
bool bluish(QRgb c) { return qBlue(c) > 150 && qRed(c) < 90 && qGreen(c) < 90; }

// Shows a real window with distinct colours for the two item states. The strip belongs to master,
// so the item pointer is good only while this object lives.
struct Strip
{
    explicit Strip(int width, const QStringList &items = kItems)
        : master(items)
    {
        item = master.findChild<IndItem *>();
        // Red marks items that are not current and blue the current one, which lets a test read
        // the selection from the image.
        item->setNorClr(Qt::red);
        item->setSelClr(Qt::blue);
        item->setBorderClr(Qt::green);
        master.resize(width, 16);
        master.show();
        // QVERIFY would leave only this constructor and not the calling test, so the result is
        // stored for the test to check.
        exposed = QTest::qWaitForWindowExposed(&master);
        // Delivers waiting events, such as layout and paint, before a test measures or grabs the
        // strip.
        QCoreApplication::processEvents();
    }
    QMenu *menu() const { return master.findChild<QMenu *>(); }
    // Gives the texts in menu order. Both callers press the "更多" slot first, so the menu exists
    // and is filled when it is read.
    QStringList menuTexts() const
    {
        QStringList texts;
        for (QAction *a : menu()->actions())
            texts << a->text();
        return texts;
    }

    IndMenuMaster master;
    IndItem *item = nullptr;
    bool exposed = false;
};

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data supplies the rows for the slot
// of the same name.
class tst_IndMenuMaster : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void overflowGoesToMore();
    void allFitDrawsNoMore();
    void pressReportsOnce();
    void programChoiceReportsOnceWhenAsked();
    void separatorsUseBorderColour();
    void programChoiceAfterPress();
    void resizeForgetsPress();
    void insertAndRemove_data();
    void insertAndRemove();
    void defaultsAndForm();
};

void tst_IndMenuMaster::initTestCase()
{
    QWidget probe;
    // The other tests find item i at i * slot, which holds only if the six labels are equally wide
    // in the current font. If they are not, this fails and Qt Test runs none of the tests after
    // it.
    const int slot = slotOf(&probe, kItems.first());
    for (const QString &text : kItems)
        QCOMPARE(slotOf(&probe, text), slot);
}

void tst_IndMenuMaster::overflowGoesToMore()
{
    QWidget probe;
    const int slot = slotOf(&probe, kItems.first());
    const int more = slotOf(&probe, QStringLiteral("更多"));
    // Room for four items, the "更多" slot and half a slot to spare. With slot 45 and more 44 the
    // width is 180 + 44 + 22 = 246, while a fifth item would need 225 + 44 = 269.
    Strip s(4 * slot + more + slot / 2);
    QVERIFY(s.exposed);
    QCOMPARE(s.item->width(), 4 * slot + more + slot / 2);

    const QImage img = s.item->grab().toImage();
    QVERIFY(hasColour(img, 0, slot, bluish));             // current item 0
    QVERIFY(!hasColour(img, slot, 4 * slot, bluish));
    QVERIFY(hasColour(img, 3 * slot, 4 * slot, reddish));  // last fitting item
    QVERIFY(hasColour(img, 4 * slot, 4 * slot + more, reddish)); // "更多"
    // The spare half slot must stay free of item text, which shows that MA5 is left out and not
    // cut off.
    QVERIFY(!hasColour(img, 4 * slot + more + 1, img.width(), reddish));

    QSignalSpy strip(s.item, &IndItem::signalTextClicked);
    QSignalSpy chosen(&s.master, &IndMenuMaster::signalItemClicked);
    // Three pixels into the "更多" slot. The press has to return while the menu is open, since a
    // blocking menu would stall the test here.
    QTest::mousePress(s.item, Qt::LeftButton, {}, QPoint(4 * slot + 3, 8));
    QCOMPARE(strip.count(), 1);
    // The first argument is 1 for the "更多" slot and 0 for an ordinary item. The second is the slot
    // index, here 4 because items 0 to 3 fit.
    QCOMPARE(strip.at(0).at(0).toInt(), 1);
    QCOMPARE(strip.at(0).at(1).toInt(), 4);
    QCOMPARE(strip.at(0).at(2).toString(), QStringLiteral("更多"));
    // The expected point is built from the item width: with slot 45 its x is 224, in global
    // coordinates, on the strip's bottom row.
    QCOMPARE(strip.at(0).at(3).toPoint(), s.item->mapToGlobal(QPoint(5 * slot - 1, s.item->height() - 1)));
    QCOMPARE(s.menuTexts(), (QStringList{QStringLiteral("MA5"), QStringLiteral("MA6")}));
    QVERIFY(s.menu()->isVisible());
    // Opening the menu is not a choice, so the master stays silent until an entry is triggered.
    QCOMPARE(chosen.count(), 0);

    // The menu holds only the items that did not fit, so its entry 1 is MA6 and not MA2.
    s.menu()->actions().at(1)->trigger();
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(chosen.at(0).at(0).toString(), QStringLiteral("MA6"));
    s.menu()->hide();
}

void tst_IndMenuMaster::allFitDrawsNoMore()
{
    QWidget probe;
    const int slot = slotOf(&probe, kItems.first());
    const int more = slotOf(&probe, QStringLiteral("更多"));
    // Wide enough for six items and a "更多" slot as well, so a missing "更多" means that nothing
    // overflowed and not that there was no space for it.
    Strip s(6 * slot + more + 40);
    const QImage img = s.item->grab().toImage();
    QVERIFY(hasColour(img, 5 * slot, 6 * slot, reddish));
    QVERIFY(!hasColour(img, 6 * slot + 1, img.width(), reddish));
    QVERIFY(!hasColour(img, 6 * slot + 1, img.width(), bluish));
}

void tst_IndMenuMaster::pressReportsOnce()
{
    QWidget probe;
    const int slot = slotOf(&probe, kItems.first());
    // Six items in a width of ten slots leave the area from 6 * slot on empty, which the press at
    // 9 * slot below uses.
    Strip s(10 * slot);
    QSignalSpy strip(s.item, &IndItem::signalTextClicked);
    QSignalSpy chosen(&s.master, &IndMenuMaster::signalItemClicked);

    QTest::mousePress(s.item, Qt::LeftButton, {}, QPoint(slot + 5, 8));
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(chosen.at(0).at(0).toString(), QStringLiteral("MA2"));
    QCOMPARE(strip.count(), 1);
    QCOMPARE(strip.at(0).at(0).toInt(), 0);
    QCOMPARE(strip.at(0).at(1).toInt(), 1);
    // The point for item i is the last column of its slot, (i + 1) * slot - 1. For item 1 with
    // slot 45 that is x 89.
    QCOMPARE(strip.at(0).at(3).toPoint(), s.item->mapToGlobal(QPoint(2 * slot - 1, s.item->height() - 1)));
    QCOMPARE(s.master.currentItem(), QStringLiteral("MA2"));

    // Painting shows the choice and reports nothing.
    const QImage img = s.item->grab().toImage();
    QVERIFY(hasColour(img, slot, 2 * slot, bluish));
    QVERIFY(!hasColour(img, 0, slot, bluish));
    // repaint() paints at once, while update() only queues a paint that processEvents() then
    // delivers. Neither route may send the signal again.
    s.item->repaint();
    s.item->update();
    QCoreApplication::processEvents();
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(strip.count(), 1);

    // Each press is one report; a press beside every item is none.
    QTest::mousePress(s.item, Qt::LeftButton, {}, QPoint(slot + 5, 8));
    QTest::mousePress(s.item, Qt::LeftButton, {}, QPoint(4 * slot + 5, 8));
    s.item->repaint();
    // One earlier report plus these two presses makes three. Pressing MA2 counts again even though
    // it is already current.
    QCOMPARE(chosen.count(), 3);
    QCOMPARE(chosen.at(2).at(0).toString(), QStringLiteral("MA5"));
    QTest::mousePress(s.item, Qt::LeftButton, {}, QPoint(9 * slot, 8));
    s.item->repaint();
    QCOMPARE(chosen.count(), 3);
    QCOMPARE(s.master.currentItem(), QStringLiteral("MA5"));

    // A choice made through the master moves the selection without reporting it as a user's
    // choice.
    s.master.setCurrentItem(QStringLiteral("MA2"));
    s.item->repaint();
    QCOMPARE(chosen.count(), 3);
}

void tst_IndMenuMaster::programChoiceReportsOnceWhenAsked()
{
    QWidget probe;
    const int slot = slotOf(&probe, kItems.first());
    const int more = slotOf(&probe, QStringLiteral("更多"));
    Strip s(4 * slot + more + slot / 2);
    QSignalSpy strip(s.item, &IndItem::signalTextClicked);

    // The second argument mutes the report: false gives one signal and true gives none. Two
    // repaints follow so that a report repeated by painting would be counted.
    s.item->setCurrentItem(QStringLiteral("MA3"), false);
    s.item->repaint();
    s.item->repaint();
    QCOMPARE(strip.count(), 1);
    QCOMPARE(strip.at(0).at(0).toInt(), 0);
    QCOMPARE(strip.at(0).at(1).toInt(), 2);
    QCOMPARE(strip.at(0).at(2).toString(), QStringLiteral("MA3"));
    QCOMPARE(strip.at(0).at(3).toPoint(), s.item->mapToGlobal(QPoint(3 * slot - 1, s.item->height() - 1)));

    s.item->setCurrentItem(QStringLiteral("MA2"), true);
    s.item->repaint();
    QCOMPARE(strip.count(), 1);
    // An item in the more menu is current without a slot to report.
    s.item->setCurrentItem(QStringLiteral("MA6"), false);
    s.item->repaint();
    QCOMPARE(strip.count(), 1);
    QCOMPARE(s.item->currentItem(), QStringLiteral("MA6"));
}

// Builds the master directly because Strip would replace the default border colour that is tested
// here.
void tst_IndMenuMaster::separatorsUseBorderColour()
{
    QWidget probe;
    const int slot = slotOf(&probe, kItems.first());
    IndMenuMaster master(kItems);
    auto *item = master.findChild<IndItem *>();
    master.resize(10 * slot, 16);
    master.show();
    QVERIFY(QTest::qWaitForWindowExposed(&master));
    const QImage img = item->grab().toImage();
    const QColor border(QStringLiteral("#0f1317"));
    // For a strip 16 high this is (16 - 9) / 2 = 3, so the loop checks rows 3 to 12.
    const int vpad = (item->height() - 9) / 2;
    // Each separator is the last column of its slot, and the loop includes the one after the final
    // item. The comparison is exact, so a smoothed line would fail.
    for (int i = 1; i <= kItems.size(); ++i) {
        for (int y = vpad; y < item->height() - vpad; ++y)
            QCOMPARE(img.pixelColor(i * slot - 1, y), border);
    }
    // Above and below the separator the strip's own background shows.
    QVERIFY(img.pixelColor(slot - 1, 0) != border);
    QVERIFY(img.pixelColor(slot - 1, item->height() - 1) != border);
}

void tst_IndMenuMaster::programChoiceAfterPress()
{
    QWidget probe;
    const int slot = slotOf(&probe, kItems.first());
    Strip s(10 * slot);
    QTest::mousePress(s.item, Qt::LeftButton, {}, QPoint(5, 8));
    s.item->repaint();
    // Created after the press, so the press's own report is not counted.
    QSignalSpy strip(s.item, &IndItem::signalTextClicked);

    s.master.setCurrentItem(QStringLiteral("MA3"));
    // Painting twice shows that the earlier press on item 0 is not applied again over the
    // program's choice.
    for (int paint = 0; paint < 2; ++paint) {
        const QImage img = s.item->grab().toImage();
        QVERIFY(hasColour(img, 2 * slot, 3 * slot, bluish));
        QVERIFY(!hasColour(img, 0, slot, bluish));
        QCOMPARE(s.master.currentItem(), QStringLiteral("MA3"));
    }
    QCOMPARE(strip.count(), 0);
}

void tst_IndMenuMaster::resizeForgetsPress()
{
    QWidget probe;
    const int slot = slotOf(&probe, kItems.first());
    Strip s(10 * slot);
    QTest::mousePress(s.item, Qt::LeftButton, {}, QPoint(2 * slot + 5, 8));
    s.item->repaint();
    QSignalSpy strip(s.item, &IndItem::signalTextClicked);
    // Only the width grows, so the items still fit and keep their positions. The repaint after it
    // must not replay the press on MA3.
    s.master.resize(10 * slot + 30, 16);
    QCoreApplication::processEvents();
    s.item->repaint();
    QCOMPARE(strip.count(), 0);

    // A new press must still work after the resize. x = 3 * slot + 5 falls in slot 3, which is
    // MA4.
    QTest::mousePress(s.item, Qt::LeftButton, {}, QPoint(3 * slot + 5, 8));
    s.item->repaint();
    QCOMPARE(strip.count(), 1);
    QCOMPARE(strip.last().at(2).toString(), QStringLiteral("MA4"));
}

void tst_IndMenuMaster::insertAndRemove_data()
{
    QTest::addColumn<QStringList>("initial");
    QTest::addColumn<QString>("op");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");

    const QStringList two{QStringLiteral("A"), QStringLiteral("B")};
    // Index 5 is beyond the two items, so the new text goes last. Inserting a text that is already
    // present leaves the list alone, whereas the add row below accepts a duplicate.
    QTest::newRow("insert past end appends") << two << "insert" << 5 << "C" << QStringList{"A", "B", "C"};
    QTest::newRow("insert at front") << two << "insert" << 0 << "C" << QStringList{"C", "A", "B"};
    QTest::newRow("insert existing ignored") << two << "insert" << 0 << "B" << QStringList{"A", "B"};
    // The op first appends a second A, giving A, B, A. Removing A must then take both copies and
    // leave B.
    QTest::newRow("remove every copy") << QStringList{"A", "B"} << "addremove" << 0 << "A" << QStringList{"B"};
    QTest::newRow("add single appends") << two << "add" << 0 << "A" << QStringList{"A", "B", "A"};
}

void tst_IndMenuMaster::insertAndRemove()
{
    QFETCH(QStringList, initial);
    QFETCH(QString, op);
    QFETCH(int, index);
    QFETCH(QString, text);
    QFETCH(QStringList, expected);

    // A strip too narrow for any item lists every item in the more menu.
    QWidget probe;
    Strip s(slotOf(&probe, QStringLiteral("更多")) + 4, initial);
    if (op == QLatin1String("insert")) {
        s.master.insertItem(index, text);
    } else if (op == QLatin1String("add")) {
        s.master.addItem(text);
    } else {
        s.master.addItem(text);
        s.master.removeItem(text);
    }
    // With no item drawn, the "更多" slot starts at x 0, so x 1 hits it. The press follows the edit
    // so that the menu shows the changed list.
    QTest::mousePress(s.item, Qt::LeftButton, {}, QPoint(1, 8));
    QCOMPARE(s.menuTexts(), expected);
    s.menu()->hide();
}

void tst_IndMenuMaster::defaultsAndForm()
{
    IndMenuMaster master(QStringList{QStringLiteral("X")});
    QCOMPARE(master.objectName(), QStringLiteral("IndMenu"));
    QCOMPARE(master.windowTitle(), QStringLiteral("IndMenu"));
    // The first item is current from the start, before the widget has been shown or pressed.
    QCOMPARE(master.currentItem(), QStringLiteral("X"));
    auto *item = master.findChild<IndItem *>();
    QCOMPARE(item->objectName(), QStringLiteral("IndItem"));
    QCOMPARE(item->borderClr(), QColor(QStringLiteral("#0f1317")));
    QVERIFY(!item->norClr().isValid());

    // A master built without a list has no strip. Adding an item then has no effect, and the
    // current item stays empty.
    IndMenuMaster bare;
    QCOMPARE(bare.findChild<IndItem *>(), nullptr);
    bare.addItem(QStringLiteral("ignored"));
    QCOMPARE(bare.currentItem(), QString());
}

// QTEST_MAIN creates the QApplication that widgets need. The generated moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(tst_IndMenuMaster)
#include "tst_indmenumaster.moc"
