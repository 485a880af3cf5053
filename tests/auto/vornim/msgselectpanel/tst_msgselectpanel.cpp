// The tool row above the message input: its buttons per chat side, the
// picture chooser and the emoji menu, answered through the modal helpers.

#include "emoji/imemojiwnd.h"
#include "immessagepage/emojipickerfactory.h"
#include "immessagepage/msgselectpanel.h"

#include "modalhelpers.h"
#include "vorncfg.h"

#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Takes direct children only, which leaves out buttons nested deeper, such as those inside the
// emoji menu. The names come in child order, which need not be the order on screen.
QStringList toolButtons(const Imx::MsgSelectPanel &panel)
{
    QStringList names;
    const QList<QPushButton *> buttons = panel.findChildren<QPushButton *>(QString(), Qt::FindDirectChildrenOnly);
    for (const QPushButton *button : buttons)
        names.append(button->objectName());
    return names;
}

} // namespace

// The tests share two settings that outlive a panel: the client version type and the emoji picker
// factory. Only the factory is put back after each test, so a test that depends on the version
// type sets it itself.
class TstMsgSelectPanel : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void toolRow_data();
    void toolRow();
    void chooser_data();
    void chooser();
    void voiceAndQuestionButtons();
    void emojiPickClosesMenu();
    void withoutPickerEmojiButtonOpensNothing();
    void defaultPickerIsTheEmojiWindow();
};

// Runs after every test and data row, even a failed one. Passing null brings back the default
// picker, which defaultPickerIsTheEmojiWindow relies on after the tests that install their own.
void TstMsgSelectPanel::cleanup()
{
    Imx::setEmojiPickerFactory(nullptr);
}

void TstMsgSelectPanel::toolRow_data()
{
    QTest::addColumn<int>("edition");
    QTest::addColumn<bool>("smartQuestion");
    QTest::addColumn<QStringList>("buttons");

    const QStringList three{"expression", "imgseled", "record"};
    QTest::newRow("adviser side") << 4 << true << three;
    // The fourth button needs both conditions, version type 1 and smartQuestion true; the rows
    // before and after each drop one of them.
    QTest::newRow("customer side") << 1 << true << (three + QStringList{"cnxw"});
    QTest::newRow("customer side without questions") << 1 << false << three;
}

void TstMsgSelectPanel::toolRow()
{
    QFETCH(int, edition);
    QFETCH(bool, smartQuestion);
    QFETCH(QStringList, buttons);
    // Set before the panel is constructed, so the new value is in place while the panel builds its
    // buttons.
    Vorncfg::getInstance()->setClientVersionType(edition);
    Imx::MsgSelectPanel panel(nullptr, QString(), smartQuestion);
    panel.show();
    // Positions are compared below, and they are settled only once the window has been shown and
    // laid out.
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QStringList shown = toolButtons(panel);
    QCOMPARE(shown.size(), buttons.size());
    // Left to right, 15 pixels apart.
    QList<QPushButton *> ordered = panel.findChildren<QPushButton *>(QString(), Qt::FindDirectChildrenOnly);
    std::sort(ordered.begin(), ordered.end(), [](QPushButton *a, QPushButton *b) { return a->x() < b->x(); });
    QStringList leftToRight;
    // Each button starts 15 pixels after the end of the one before. If the first were 20 wide, the
    // second would be expected at 15 + 20 + 15 = 50.
    int expectedX = 15;
    for (QPushButton *button : ordered) {
        leftToRight.append(button->objectName());
        QCOMPARE(button->x(), expectedX);
        QVERIFY(button->text().isEmpty());
        expectedX += button->width() + 15;
    }
    QCOMPARE(leftToRight, buttons);
}

void TstMsgSelectPanel::chooser_data()
{
    QTest::addColumn<bool>("pick");
    QTest::newRow("cancelled") << false;
    QTest::newRow("picked") << true;
}

void TstMsgSelectPanel::chooser()
{
    QFETCH(bool, pick);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath("shot.png");
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QVERIFY(image.save(file));

    Imx::MsgSelectPanel panel(nullptr, QString(), false);
    QSignalSpy selected(&panel, &Imx::MsgSelectPanel::signalImgSelected);
    // Has to be armed before the click, because click() does not return while the modal file
    // dialog is open.
    auto answered = ModalHelpers::answerNextModal(ModalHelpers::pickFile(pick ? file : QString()));
    panel.findChild<QPushButton *>("imgseled")->click();
    QVERIFY(*answered);
    // A cancelled dialog also emits the signal once, with an empty path, so a receiver has to be
    // ready for an empty string.
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.at(0).at(0).toString(), pick ? file : QString());
}

void TstMsgSelectPanel::voiceAndQuestionButtons()
{
    // The "cnxw" button exists only for this version type together with smartQuestion true;
    // without it the findChild below would return null.
    Vorncfg::getInstance()->setClientVersionType(1);
    Imx::MsgSelectPanel panel(nullptr, QString(), true);
    QSignalSpy voice(&panel, &Imx::MsgSelectPanel::signalStartRecordVoice);
    QSignalSpy question(&panel, &Imx::MsgSelectPanel::signalSmartQuestion);
    panel.findChild<QPushButton *>("record")->click();
    QCOMPARE(voice.count(), 1);
    QCOMPARE(question.count(), 0);
    panel.findChild<QPushButton *>("cnxw")->click();
    QCOMPARE(question.count(), 1);
}

void TstMsgSelectPanel::emojiPickClosesMenu()
{
    // Stands in for the emoji window with one button of known size. The callback is captured by
    // value because it is called long after the factory has returned.
    Imx::setEmojiPickerFactory([](Imx::EmojiPickedCallback onPicked) -> QWidget * {
        auto *picker = new QPushButton(QStringLiteral("smile"));
        picker->setObjectName("fakePicker");
        picker->setFixedSize(120, 80);
        QObject::connect(picker, &QPushButton::clicked, [onPicked] {
            onPicked(QStringLiteral("/emoji/F09F9880.png"), QStringLiteral("F09F9880"));
        });
        return picker;
    });
    Imx::MsgSelectPanel panel(nullptr, QString(), false);
    panel.move(200, 300); // room above the row: the menu opens over it
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QSignalSpy expression(&panel, &Imx::MsgSelectPanel::signalExpression);
    QPushButton *emojiButton = panel.findChild<QPushButton *>("expression");
    QPoint menuAt;
    auto answered = ModalHelpers::answerNextModal([&menuAt](QWidget *w) {
        // Read here because the menu is open only while this handler runs.
        menuAt = w->pos();
        // If the fake picker is not in the menu, the handler closes the menu itself, so the click
        // below returns and the test fails on the signal count instead of hanging.
        QPushButton *picker = w->findChild<QPushButton *>("fakePicker");
        if (picker)
            picker->click();
        else
            w->close();
    });
    emojiButton->click();
    QVERIFY(*answered);
    QCOMPARE(expression.count(), 1);
    QCOMPARE(expression.at(0).at(0).toString(), QStringLiteral("/emoji/F09F9880.png"));
    QCOMPARE(expression.at(0).at(1).toString(), QStringLiteral("F09F9880"));
    // The handler clicked the picker without closing anything, so it is the pick itself that
    // closed the menu.
    QVERIFY(!panel.emojiMenu()->isVisible());
    QCOMPARE(panel.emojiMenu()->objectName(), QStringLiteral("EmojiMenuWnd"));
    const QPoint button = emojiButton->mapToGlobal(QPoint(0, 0));
    // The menu sits 10 pixels left of the button, with its lower edge 10 above it. The 80 is the
    // fake picker's height, so the menu adds no margin of its own. A button at (215, 310) would
    // give (205, 220).
    QCOMPARE(menuAt, QPoint(button.x() - 10, button.y() - 80 - 10));
}

void TstMsgSelectPanel::withoutPickerEmojiButtonOpensNothing()
{
    // No modal answer is armed in this test, so a menu that opened anyway would block the click.
    Imx::setEmojiPickerFactory([](Imx::EmojiPickedCallback) -> QWidget * { return nullptr; });
    Imx::MsgSelectPanel panel(nullptr, QString(), false);
    QSignalSpy expression(&panel, &Imx::MsgSelectPanel::signalExpression);
    panel.findChild<QPushButton *>("expression")->click();
    QVERIFY(!panel.emojiMenu()->isVisible());
    QCOMPARE(expression.count(), 0);
}

void TstMsgSelectPanel::defaultPickerIsTheEmojiWindow()
{
    Imx::MsgSelectPanel panel(nullptr, QString(), false);
    QWidget *picker = panel.emojiMenu()->findChild<IMEmojiWnd *>();
    QVERIFY(picker);
    // The panel's emoji table has to offer the same keys as the window that the user picks from.
    QCOMPARE(panel.emojiTable().keys(), static_cast<IMEmojiWnd *>(picker)->getEmojiMap().keys());
}

QTEST_MAIN(TstMsgSelectPanel)
#include "tst_msgselectpanel.moc"
