/*
 * Tests small text widgets: a button and a label that shorten long captions, an edit field that
 * opens in place, a tips popup, a loading animation and an image popup. The shortening tests need
 * captions of an exact pixel width, so they search for one in the current font and skip the case
 * if none exists. The edit tests press the field's button to start editing, type, and end by key,
 * focus change or setText(). The field can replace its line edit and button, so pointers to them
 * must be fetched again after setText().
 */
#include "custombutton.h"
#include "customeditwidget.h"
#include "customlineedit.h"
#include "elidedlabel.h"
#include "imageshowwnd.h"
#include "loadingwidget.h"
#include "vorntipswidget.h"

#include <QApplication>
#include <QLabel>
#include <QMovie>
#include <QPushButton>
#include <QSignalSpy>
#include <QRegExpValidator>
#include <QtTest>

namespace {

// A text of exactly the wanted width in the default font, or empty if none is found.
QString textOfWidth(int wanted, const QFontMetrics &fm)
{
    // The last character varies in width to hit values that runs of x and i miss. With up to 11 of
    // each and 7 endings, 1008 candidates are tried.
    const QString pieces = QStringLiteral("ilmx1W.");
    for (int a = 0; a < 12; ++a)
        for (int b = 0; b < 12; ++b)
            for (int c = 0; c < pieces.size(); ++c) {
                const QString text = QString(a, QLatin1Char('x')) + QString(b, QLatin1Char('i')) + pieces.at(c);
                // The whole text is measured rather than a sum of single widths, since kerning can
                // make the two differ.
                if (fm.horizontalAdvance(text) == wanted)
                    return text;
            }
    return QString();
}

} // namespace

class tst_TextWidgets : public QObject
{
    Q_OBJECT
private slots:
    void customButtonElision_data();
    void customButtonElision();
    void elidedLabelElision_data();
    void elidedLabelElision();
    void customButtonChecksOnlyInCorner();
    void editWidgetSizesAndLength();
    void editLimitCountsCharacters();
    void editEndsWithOneSignal_data();
    void editEndsWithOneSignal();
    void setTextWhileEditingDiscardsEdit();
    void tipsStackTopToBottom();
    void loadingWidgetOwnsAnimation();
    void imageShowWndIsBuiltPopup();
};

void tst_TextWidgets::customButtonElision_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("elided");
    // The limit lies between these two rows: 46 pixels is the widest caption kept whole and 47 the
    // narrowest one shortened. Width 0 stands for an empty caption and starts no search.
    QTest::newRow("46 stays") << 46 << false;
    QTest::newRow("47 elided") << 47 << true;
    QTest::newRow("60 elided") << 60 << true;
    QTest::newRow("empty") << 0 << false;
}

void tst_TextWidgets::customButtonElision()
{
    QFETCH(int, width);
    QFETCH(bool, elided);
    // The probe is a push button because an application can have a different font for each widget
    // class; the metrics must be those of the widget under test.
    QPushButton probe;
    const QString text = width ? textOfWidth(width, probe.fontMetrics()) : QString();
    if (width && text.isEmpty())
        QSKIP("no text of that width in this font");
    CustomButton button(text);
    QCOMPARE(button.text(), text);
    QCOMPARE(button.toolTip(), elided ? text : QString());
    // CustomButton::text() answers with the full caption, so the base class is asked for the
    // shortened one that is really displayed.
    const QString shown = button.QPushButton::text();
    if (elided) {
        QVERIFY(shown != text);
        QVERIFY(button.fontMetrics().horizontalAdvance(shown) <= 47);
    } else {
        QCOMPARE(shown, text);
    }
}

void tst_TextWidgets::elidedLabelElision_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("elided");
    // The label shortens from 41 pixels on, a lower limit than the button's 47.
    QTest::newRow("40 stays") << 40 << false;
    QTest::newRow("41 elided") << 41 << true;
    QTest::newRow("empty") << 0 << false;
}

void tst_TextWidgets::elidedLabelElision()
{
    QFETCH(int, width);
    QFETCH(bool, elided);
    QLabel probe;
    const QString text = width ? textOfWidth(width, probe.fontMetrics()) : QString();
    if (width && text.isEmpty())
        QSKIP("no text of that width in this font");
    ElidedLabel label(text);
    QCOMPARE(label.toolTip(), elided ? text : QString());
    // Unlike the button, the label returns the shortened text from text(); the full one is found
    // in the tooltip.
    QCOMPARE(label.text() != text, elided);
    // Shortening belongs to the constructor: a text set later is taken as it is, however long.
    label.setText(QStringLiteral("a much longer text that is not elided any more"));
    QCOMPARE(label.text(), QStringLiteral("a much longer text that is not elided any more"));
}

void tst_TextWidgets::customButtonChecksOnlyInCorner()
{
    CustomButton button(QStringLiteral("label"));
    button.setCheckable(true);
    button.resize(60, 24);
    // btnChecked is overloaded, so the bool version has to be picked explicitly.
    QSignalSpy checked(&button, qOverload<bool>(&CustomButton::btnChecked));
    QSignalSpy clicked(&button, &QPushButton::clicked);

    // A click in the middle must leave no trace, neither a checked state nor a button that stays
    // pressed.
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(30, 12));
    QCOMPARE(checked.count(), 0);
    QVERIFY(!button.isChecked());
    QVERIFY(!button.isDown());

    // Zone spans x = 48..58, y = 0..10 for a 60-pixel button.
    const QList<QPoint> corners{{48, 0}, {58, 10}, {50, 5}};
    // Each click in the zone toggles the state, so the three points must give true, false, true.
    // The first two are opposite corners, which proves that the zone's borders belong to it.
    bool expected = true;
    for (const QPoint &p : corners) {
        QTest::mouseClick(&button, Qt::LeftButton, {}, p);
        QCOMPARE(checked.last().at(0).toBool(), expected);
        QCOMPARE(button.isChecked(), expected);
        expected = !expected;
    }
    QCOMPARE(checked.count(), 3);
    // One pixel to the right of the zone and one pixel below it; neither may add to the count of
    // 3.
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(59, 5));
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(50, 11));
    QCOMPARE(checked.count(), 3);
    // Even the clicks that toggle the button do not raise the normal clicked signal, so users of
    // this button must connect to btnChecked.
    QCOMPARE(clicked.count(), 0);
}

void tst_TextWidgets::editWidgetSizesAndLength()
{
    CustomEditWidget edit(QStringLiteral("客户"));
    const int w = edit.lineEdit()->fontMetrics().horizontalAdvance(QStringLiteral("客户"));
    // The total is the line edit's width, text plus 4, followed by the 14-pixel button: w + 4 + 14
    // = w + 18.
    QCOMPARE(edit.size(), QSize(w + 18, 16));
    QCOMPARE(edit.lineEdit()->size(), QSize(w + 4, 16));
    QVERIFY(!edit.lineEdit()->isEnabled());

    auto *button = edit.findChild<QPushButton *>();
    QVERIFY(button);
    QCOMPARE(button->size(), QSize(14, 14));
    // The button starts editing: the line edit is enabled and both it and the whole widget take a
    // fixed width of 90, whatever the text.
    button->click();
    QVERIFY(edit.lineEdit()->isEnabled());
    QCOMPARE(edit.width(), 90);
    QCOMPARE(edit.lineEdit()->width(), 90);

    edit.lineEdit()->clear();
    // Eleven letters are typed and the last is dropped.
    QTest::keyClicks(edit.lineEdit(), QStringLiteral("abcdefghijk"));
    QCOMPARE(edit.lineEdit()->text(), QStringLiteral("abcdefghij"));

    edit.setBtnEnabled(false);
    QVERIFY(!button->isEnabled());
}

// The limit counts characters: an emoji typed at the limit is kept whole,
// an eleventh character or a long paste is refused, never cut, and a
// caller's own validator keeps the limit.
void tst_TextWidgets::editLimitCountsCharacters()
{
    // One character for the reader, but two UTF-16 units in a QString, so a limit based on the
    // string's length would count it twice.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    CustomEditWidget edit(QStringLiteral("x"));
    edit.findChild<QPushButton *>()->click();
    QLineEdit *line = edit.lineEdit();
    line->selectAll();
    QTest::keyClicks(line, QStringLiteral("abcdefghi"));
    // keyClicks() sends one QChar at a time and would split the pair, so the event is built by
    // hand. Nine letters and the emoji make ten characters, though the length is 11.
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, emoji);
    QApplication::sendEvent(line, &press);
    QCOMPARE(line->text(), QStringLiteral("abcdefghi") + emoji);
    QTest::keyClicks(line, QStringLiteral("j"));
    QCOMPARE(line->text(), QStringLiteral("abcdefghi") + emoji);

    line->selectAll();
    QTest::keyClick(line, Qt::Key_Backspace);
    QCOMPARE(line->text(), QString());
    // Eleven characters in one go are refused as a whole and the field stays empty. Ten emoji, 20
    // units long, are accepted.
    line->insert(emoji + QStringLiteral("bcdefghijk"));
    QCOMPARE(line->text(), QString());
    line->insert(emoji.repeated(10));
    QCOMPARE(line->text(), emoji.repeated(10));
    // At the limit a character typed at the front must not push out the last one, and the cursor
    // must stay where it was.
    QTest::keyClick(line, Qt::Key_Home);
    QApplication::sendEvent(line, &press);
    QCOMPARE(line->text(), emoji.repeated(10));
    QCOMPARE(line->cursorPosition(), 0);

    line->selectAll();
    QTest::keyClick(line, Qt::Key_Backspace);
    // This pattern allows digits of any number, so the stop after ten can only come from the
    // field's own limit.
    line->setValidator(new QRegExpValidator(QRegExp(QStringLiteral("^[0-9]*$")), line));
    QTest::keyClicks(line, QStringLiteral("12345678901"));
    QCOMPARE(line->text(), QStringLiteral("1234567890"));

    // A longer text from the caller can be shortened, not lengthened.
    edit.setText(QStringLiteral("abcdefghijkl"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the old edit and button
    edit.findChild<QPushButton *>()->click();
    // setText() has replaced the line edit, so the old pointer is dead. From twelve characters one
    // can be removed, giving eleven, but adding one back is refused while the text is over the
    // limit.
    line = edit.lineEdit();
    line->end(false);
    QTest::keyClick(line, Qt::Key_Backspace);
    QCOMPARE(line->text(), QStringLiteral("abcdefghijk"));
    QTest::keyClicks(line, QStringLiteral("z"));
    QCOMPARE(line->text(), QStringLiteral("abcdefghijk"));
}

void tst_TextWidgets::editEndsWithOneSignal_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("return") << "return";
    QTest::newRow("enter") << "enter";
    QTest::newRow("focus elsewhere") << "focus";
}

void tst_TextWidgets::editEndsWithOneSignal()
{
    QFETCH(QString, how);
    QWidget window;
    auto *edit = new CustomEditWidget(QStringLiteral("ab"), &window);
    // A second widget that takes focus, so that the editor can lose it within the same window.
    auto *other = new QPushButton(QStringLiteral("other"), &window);
    other->move(0, 40);
    window.resize(200, 100);
    window.show();
    // Keyboard focus is given only in an active window; without this the focus checks below could
    // not pass.
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));

    QSignalSpy finished(edit, &CustomEditWidget::editFinished);
    // The second round shows that the field can be opened again after an edit has ended.
    for (int round = 0; round < 2; ++round) {
        edit->findChild<QPushButton *>()->click();
        QTRY_VERIFY_WITH_TIMEOUT(edit->lineEdit()->hasFocus(), 60000);
        edit->lineEdit()->selectAll();
        const QString typed = QStringLiteral("xy%1").arg(round);
        QTest::keyClicks(edit->lineEdit(), typed);
        if (how == QLatin1String("return"))
            QTest::keyClick(edit->lineEdit(), Qt::Key_Return);
        else if (how == QLatin1String("enter"))
            QTest::keyClick(edit->lineEdit(), Qt::Key_Enter);
        else
            other->setFocus();
        // Runs what is still queued before counting. Ending by key disables the field, which also
        // costs it the focus, and that second cause must not produce a second signal.
        QCoreApplication::processEvents();
        QCOMPARE(finished.count(), round + 1);
        QCOMPARE(finished.last().at(0).toString(), typed);
        QVERIFY(!edit->lineEdit()->isEnabled());
        QVERIFY(edit->findChild<QPushButton *>()->isVisible());
        const int w = edit->lineEdit()->fontMetrics().horizontalAdvance(typed);
        QCOMPARE(edit->size(), QSize(w + 18, 16));
    }
}

void tst_TextWidgets::setTextWhileEditingDiscardsEdit()
{
    QWidget window;
    auto *edit = new CustomEditWidget(QStringLiteral("old"), &window);
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QSignalSpy finished(edit, &CustomEditWidget::editFinished);
    edit->findChild<QPushButton *>()->click();
    QTest::keyClicks(edit->lineEdit(), QStringLiteral("zzz"));

    edit->setText(QStringLiteral("new"));
    // Until the deferred deletion runs, the old line edit and button could still be children and
    // spoil the counts below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(edit->findChildren<CustomLineEdit *>().size(), 1);
    QCOMPARE(edit->lineEdit()->text(), QStringLiteral("new"));
    QVERIFY(!edit->lineEdit()->isEnabled());
    QCOMPARE(edit->findChildren<QPushButton *>().size(), 1);
    // Replacing the text drops the typed "zzz" without reporting it, although an open editor went
    // away.
    QCOMPARE(finished.count(), 0);
    const int w = edit->lineEdit()->fontMetrics().horizontalAdvance(QStringLiteral("new"));
    QCOMPARE(edit->size(), QSize(w + 18, 16));
}

void tst_TextWidgets::tipsStackTopToBottom()
{
    VornTipsWidget tips;
    QVERIFY(tips.windowFlags() & Qt::Popup);
    QVERIFY(tips.windowFlags() & Qt::FramelessWindowHint);
    QList<QLabel *> labels;
    for (const QString &text : {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")})
        labels << qobject_cast<QLabel *>(tips.addSimpleLabel(text, text == QLatin1String("two")));
    QVERIFY(labels.at(1)->wordWrap());
    QVERIFY(!labels.at(0)->wordWrap());
    // Positions and sizes are settled by the layout, so they are read only after the popup is
    // shown.
    tips.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tips));
    QCOMPARE(tips.width(), 300);
    QCOMPARE(labels.at(0)->geometry().topLeft(), QPoint(10, 10));
    // 300 wide less a margin of 10 on both sides.
    QCOMPARE(labels.at(0)->width(), 280);
    // QRect::bottom() is the last row inside the rectangle, so + 1 gives the first row below it.
    // The gap between labels is 5 and the bottom margin 10.
    for (int i = 1; i < labels.size(); ++i)
        QCOMPARE(labels.at(i)->y(), labels.at(i - 1)->geometry().bottom() + 1 + 5);
    QCOMPARE(tips.height(), labels.last()->geometry().bottom() + 1 + 10);
    QCOMPARE(labels.at(2)->alignment(), Qt::AlignLeft | Qt::AlignVCenter);
}

void tst_TextWidgets::loadingWidgetOwnsAnimation()
{
    LoadingWidget loading;
    auto *movie = loading.findChild<QMovie *>();
    // Found as a child, the movie is deleted together with the widget.
    QVERIFY(movie);
    QCOMPARE(movie->fileName(), QStringLiteral(":/img/0controls/tips/loading.gif"));
    QCOMPARE(movie->scaledSize(), QSize(100, 100));
    auto *label = loading.findChild<QLabel *>();
    QCOMPARE(label->movie(), movie);
}

void tst_TextWidgets::imageShowWndIsBuiltPopup()
{
    ImageShowWnd wnd;
    QVERIFY(wnd.getPath().isEmpty());
    QVERIFY(wnd.getTilte());
    QVERIFY(wnd.getCentralWidget());
    // A file that cannot be loaded must not stop the window from painting; the grab below runs the
    // paint code after the failed load.
    wnd.setImage(QStringLiteral("/nonexistent.png"));
    wnd.resize(300, 150);
    QCOMPARE(wnd.grab().size(), QSize(300, 150));
}

QTEST_MAIN(tst_TextWidgets)
#include "tst_textwidgets.moc"
