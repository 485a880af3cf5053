// One keystroke in a contact search box holding 5,000 contacts, with three
// boxes alive (each filters every application event), until its list is
// shown; measured against a plain QString::contains loop over the same names
// and nicknames in the same run.

#include "benchtiming.h"
#include "searchui/imsearchui.h"
#include "searchui/imsearchview.h"
#include "searchui/searchfaceinputwnd.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

namespace {

constexpr auto kContacts = 5000;
constexpr auto kBoxes = 3;
constexpr auto kRounds = 30;

// Digits in both fields make a one-digit key match through either one: contact 1 is "customer1"
// with "nick7", so "7" finds it by nickname alone, while contact 7 is "customer7" with "nick49"
// and is found by name.
QList<SearchItemData> makeContacts()
{
    QList<SearchItemData> contacts;
    for (int i = 0; i < kContacts; ++i) {
        SearchItemData item;
        item.name = QStringLiteral("customer%1").arg(i);
        item.nickname = QStringLiteral("nick%1").arg(i * 7);
        item.url = QStringLiteral("http://img.example/head/%1.png").arg(i);
        item.uid = 100000 + i;
        contacts.append(item);
    }
    return contacts;
}

} // namespace

int main(int argc, char **argv)
{
    // Has to come before the QApplication, which picks its platform plugin while it is
    // constructed. A value already in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QList<SearchItemData> contacts = makeContacts();

    QWidget host;
    auto *layout = new QVBoxLayout(&host);
    QList<IMSearchUi *> boxes;
    for (int i = 0; i < kBoxes; ++i) {
        auto *box = new IMSearchUi(&host);
        box->setData(contacts);
        layout->addWidget(box);
        boxes.append(box);
    }
    host.show();
    QCoreApplication::processEvents();

    IMSearchUi *box = boxes.first();
    QLineEdit *edit = box->inputRow()->getInput();
    const QString key = QStringLiteral("7");
    int shownRows = 0;

    // The first lambda empties the field before each round. Without it the second key press would
    // give "77", the third "777", and the rounds would search for different text.
    const qint64 keystroke = bench::bestOf(
        kRounds, [&] { edit->clear(); QCoreApplication::processEvents(); },
        [&] {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_7, Qt::NoModifier, key);
            // sendEvent returns once the press has been handled, and the processEvents after it
            // runs what the press left queued, so both count towards the keystroke.
            QApplication::sendEvent(edit, &press);
            QCoreApplication::processEvents();
            // A hidden list gives -1, which no match count can equal, so a list that never opened
            // fails the check at the end.
            shownRows = box->dropDown()->isVisible() ? box->dropDown()->model()->rowCount() : -1;
        });

    int matches = 0;
    // Zeroing the counter before each pass leaves the count of one pass; otherwise it would add up
    // over all 30 rounds.
    const qint64 plain = bench::bestOf(kRounds, [&] { matches = 0; }, [&] {
        for (const SearchItemData &item : contacts) {
            if (item.name.contains(key) || item.nickname.contains(key))
                ++matches;
        }
    });

    std::printf("contacts %d, boxes %d, rows shown %d (plain loop %d)\n", kContacts, kBoxes, shownRows, matches);
    std::printf("keystroke to list shown: %.3f ms\n", keystroke / 1e6);
    std::printf("plain contains loop:     %.3f ms\n", plain / 1e6);
    // The floor of 1 ns keeps the division defined if the loop is too quick for the clock.
    std::printf("ratio: %.1fx\n", double(keystroke) / double(std::max<qint64>(plain, 1)));
    // The exit code checks the result, not the speed: it is 0 when the last round's list had as
    // many rows as the plain loop found.
    return shownRows == matches ? 0 : 1;
}
