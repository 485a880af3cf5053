// The diagnosis form driven with keys, its stock field searching codes on a
// real quote connection: the Python quote-server peer decodes every search
// and answers the canned matches.
#include "zgwnd/keszginputedit.h"
#include "zgwnd/keszgpopdlg.h"

#include "datacontroller/quoterecords.h"
#include "familypeer.h"
#include "quotepeerprocess.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

namespace {

constexpr quint64 kUid = 880031;
constexpr int kTimeoutMs = FamilyPeer::kEventTimeoutMs;
// Doubles as the settling time after a burst of keys and as the window in which an unwanted search
// would have to show up. Checks that no search was sent depend on it.
constexpr int kQuietMs = 400;
constexpr int kQueryCode = 15001;

// Maps the command to the message type the peer decodes it as. The decoded text is what
// searchedWords() reads back, so the tests check what was really sent.
const char *const kDecoders[][2] = {{"15001", "QuoteProto.QueryCodeRequest"}};

const char kBadStock[] = "请输入正确股票名称或代码！";

QJsonObject codeReply(const QString &text)
{
    return QJsonObject{{"message", "QuoteProto.QueryCodeResponse"}, {"text", text}};
}

// Listed by the server in the wrong order on purpose.
const char kTwoMatches[] = "ret { err_code: 0 } codes_table { type: \"A\" code: \"sz000001\" name: \"平安银行\" } "
                           "codes_table { type: \"A\" code: \"sh600000\" name: \"浦发银行\" }";
// A successful reply without any table, so the empty result itself is the cause of the error
// shown, not a failed search.
const char kNoMatch[] = "ret { err_code: 0 }";

// QTest::keyClicks takes ASCII only; names are typed as the keyboard's
// input method would deliver them.
void typeText(QWidget *widget, const QString &text)
{
    // Characters are sent one at a time, so the field changes once per character. Those from 0x80
    // up carry their text in the event under Key_unknown, because toLatin1() cannot represent
    // Chinese characters.
    for (const QChar ch : text) {
        if (ch.unicode() < 0x80)
            QTest::keyClick(widget, ch.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

} // namespace

// Each test builds its own form and drives it with real key and mouse events, while one peer
// process serves the whole run. init() restores the two-match reply and marks how many searches
// the peer has already seen. typeAndWait() types and waits for the field's signal, and
// searchedWords() lists the searches sent since that mark. A test that needs another reply must
// set it before the keys that trigger the search.
class tst_KesZGPopDlg : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void everyTypedTextSearches();
    void enterTakesTheRowWithoutSearching();
    void arrowsWrapAround();
    void noMatchShowsTheErrorAtOnce_data();
    void noMatchShowsTheErrorAtOnce();
    void staleReplyIsIgnored();
    void replyAfterTheFormClosedRunsNothing();
    void commitChecks_data();
    void commitChecks();
    void cancelRejects();
    void readBack_data();
    void readBack();

private:
    // Types into the stock field and waits for the answer of the last search.
    void typeAndWait(KesZGPopDlg &dlg, const QString &keys);
    QStringList searchedWords();

    FamilyPeer m_family;
    // Searches the peer had recorded when the current test began. Its list keeps growing over the
    // run, so searchedWords() skips this many.
    int m_framesBefore = 0;
};

void tst_KesZGPopDlg::initTestCase()
{
    QVERIFY2(m_family.start(kUid, kDecoders), qPrintable(m_family.errorString()));
}

void tst_KesZGPopDlg::init()
{
    // Some tests replace the reply, so it is set again before each one. The quiet wait lets late
    // searches of the previous test reach the peer before they are counted as old.
    m_family.setReply(kQueryCode, codeReply(kTwoMatches));
    QTest::qWait(kQuietMs);
    m_framesBefore = m_family.peer()->frames(-1, kQueryCode).size();
}

void tst_KesZGPopDlg::cleanupTestCase()
{
    m_family.stop();
}

void tst_KesZGPopDlg::typeAndWait(KesZGPopDlg &dlg, const QString &keys)
{
    // The spy is created before the first key, so an answer that arrives while later keys are
    // still being typed is not missed.
    QSignalSpy answered(dlg.stockEdit(), &KesZGInputEdit::signalInvalidInput);
    typeText(dlg.stockEdit(), keys);
    QTRY_VERIFY_WITH_TIMEOUT(!answered.isEmpty(), kTimeoutMs);
    // Answers of searches that a later key replaced are cancelled; let any
    // straggler of this burst arrive before the test looks.
    QTest::qWait(kQuietMs);
}

QStringList tst_KesZGPopDlg::searchedWords()
{
    QStringList words;
    const QList<QJsonObject> frames = m_family.peer()->frames(-1, kQueryCode);
    for (int i = m_framesBefore; i < frames.size(); ++i) {
        const QString text = frames[i].value("text").toString();
        // The marker is 14 characters long including its opening quote, and chopped(1) drops the
        // closing one: search_word: "60" gives 60. This needs the word to be the last thing in the
        // text. A text without the marker is returned whole, so that a failed comparison shows it.
        const int at = text.indexOf(QStringLiteral("search_word: \""));
        words << (at < 0 ? text : text.mid(at + 14).chopped(1));
    }
    return words;
}

void tst_KesZGPopDlg::everyTypedTextSearches()
{
    KesZGPopDlg dlg;
    dlg.show();
    typeAndWait(dlg, QStringLiteral("6"));
    QVERIFY(dlg.stockEdit()->popupList()->isVisible());
    typeAndWait(dlg, QStringLiteral("0"));
    // The second search carries the field's full text, 60, and not just the newly typed 0.
    QCOMPARE(searchedWords(), (QStringList{"6", "60"}));
    // The larger code number first, prefixes shown without the market.
    QCOMPARE(dlg.stockEdit()->popupList()->model()->index(0, 0).data().toString(), QStringLiteral("浦发银行 600000"));
    QCOMPARE(dlg.stockEdit()->popupList()->model()->index(1, 0).data().toString(), QStringLiteral("平安银行 000001"));
    // The entries keep the market prefix that the visible rows leave out, in the same order as the
    // rows.
    QCOMPARE(dlg.stockEdit()->entries(), (QStringList{"浦发银行 sh600000", "平安银行 sz000001"}));
    QVERIFY(dlg.stockEdit()->isValidInput());
    QCOMPARE(dlg.errorLabel()->text(), QString());
}

void tst_KesZGPopDlg::enterTakesTheRowWithoutSearching()
{
    KesZGPopDlg dlg;
    dlg.show();
    typeAndWait(dlg, QStringLiteral("6"));
    // Nothing is selected after a search, so the first Down lands on row 0, which is the entry
    // Enter then takes.
    QTest::keyClick(dlg.stockEdit(), Qt::Key_Down);
    QTest::keyClick(dlg.stockEdit(), Qt::Key_Enter);
    QCOMPARE(dlg.stockEdit()->text(), QStringLiteral("浦发银行 600000"));
    QVERIFY(dlg.stockEdit()->popupList()->isHidden());
    // Taking a row changes the field's text, which could start a search of its own. The wait gives
    // such a search time to reach the peer before the list is compared.
    QTest::qWait(kQuietMs);
    QCOMPARE(searchedWords(), QStringList{"6"});
}

void tst_KesZGPopDlg::arrowsWrapAround()
{
    KesZGPopDlg dlg;
    dlg.show();
    typeAndWait(dlg, QStringLiteral("6"));
    QListView *list = dlg.stockEdit()->popupList();
    QTest::keyClick(dlg.stockEdit(), Qt::Key_Up);
    QCOMPARE(list->currentIndex().row(), 1); // no current row: the last
    QTest::keyClick(dlg.stockEdit(), Qt::Key_Down);
    QCOMPARE(list->currentIndex().row(), 0); // from the last to the first
    QTest::keyClick(dlg.stockEdit(), Qt::Key_Up);
    QCOMPARE(list->currentIndex().row(), 1); // from the first to the last
    // Escape closes the list and leaves the typed text alone, although a row was current.
    QTest::keyClick(dlg.stockEdit(), Qt::Key_Escape);
    QVERIFY(list->isHidden());
    QCOMPARE(dlg.stockEdit()->text(), QStringLiteral("6"));
}

void tst_KesZGPopDlg::noMatchShowsTheErrorAtOnce_data()
{
    QTest::addColumn<QString>("reply");
    QTest::newRow("no match") << QString::fromUtf8(kNoMatch);
    // A failed search must not offer matches the server disowned.
    QTest::newRow("error reply with rows")
        << QStringLiteral("ret { err_code: 3 err_msg: \"busy\" } codes_table { type: \"A\" code: \"sh600000\" name: \"浦发银行\" }");
}

void tst_KesZGPopDlg::noMatchShowsTheErrorAtOnce()
{
    QFETCH(QString, reply);
    KesZGPopDlg dlg;
    dlg.show();
    // The first search succeeds and makes the input valid with two entries, so the checks below
    // prove a change and not a starting state.
    typeAndWait(dlg, QStringLiteral("6"));
    QVERIFY(dlg.stockEdit()->isValidInput());
    m_family.setReply(kQueryCode, codeReply(reply));
    // This spy lives beside the one inside typeAndWait() and covers its quiet wait too, so a
    // second signal for the same key would be counted. The signal's argument is false for input
    // that was not matched.
    QSignalSpy answered(dlg.stockEdit(), &KesZGInputEdit::signalInvalidInput);
    typeAndWait(dlg, QStringLiteral("x"));
    QCOMPARE(answered.size(), 1);
    QCOMPARE(answered.first().first().toBool(), false);
    QVERIFY(!dlg.stockEdit()->isValidInput());
    QCOMPARE(dlg.errorLabel()->text(), QString::fromUtf8(kBadStock));
    QCOMPARE(dlg.stockEdit()->entries(), QStringList());
}

void tst_KesZGPopDlg::staleReplyIsIgnored()
{
    KesZGPopDlg dlg;
    dlg.show();
    typeAndWait(dlg, QStringLiteral("6"));
    // The slot is called directly with the id before the current one, so the case does not depend
    // on network timing. The entries, the valid state and the empty error must all stay as the
    // first search left them.
    KesZGInputEdit *edit = dlg.stockEdit();
    QSignalSpy answered(edit, &KesZGInputEdit::signalInvalidInput);
    // A reply under an id that is no longer the kept one.
    edit->onCodeInfo(edit->m_reqId - 1, {}, 0, QStringLiteral("6"));
    QCOMPARE(answered.size(), 0);
    QVERIFY(edit->isValidInput());
    QCOMPARE(edit->entries().size(), 2);
    QCOMPARE(dlg.errorLabel()->text(), QString());
}

void tst_KesZGPopDlg::replyAfterTheFormClosedRunsNothing()
{
    // On the heap, so that the form can be destroyed between sending the search and its answer.
    // typeAndWait() is not used here because it would wait for that answer.
    auto *dlg = new KesZGPopDlg;
    dlg->show();
    QTest::keyClicks(dlg->stockEdit(), QStringLiteral("6"));
    delete dlg;
    // The peer still answers; the answer must find nothing to call.
    QTRY_COMPARE_WITH_TIMEOUT(searchedWords(), QStringList{"6"}, kTimeoutMs);
    // The peer has the request by now. The longer wait gives its answer time to come back and be
    // handled with the form gone; the test passes if nothing crashes.
    QTest::qWait(2 * kQuietMs);
}

void tst_KesZGPopDlg::commitChecks_data()
{
    QTest::addColumn<QString>("stock");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("position");
    QTest::addColumn<QString>("error");
    const QString two = QString::fromUtf8(kTwoMatches);
    // Every row breaks the rules below its own as well: the first failing one is shown.
    QTest::newRow("no stock") << "" << two << "" << "" << "股票代码不能为空!";
    QTest::newRow("no match") << "zz" << QString::fromUtf8(kNoMatch) << "" << "" << kBadStock;
    QTest::newRow("no price") << "6" << two << "" << "" << "价格不能为空!";
    QTest::newRow("lone point") << "6" << two << "." << "" << "价格不能为空!";
    QTest::newRow("no position") << "6" << two << "12.5" << "" << "仓位/股数不能为空!";
    QTest::newRow("all present") << "6" << two << "12.5" << "500" << "";
}

void tst_KesZGPopDlg::commitChecks()
{
    QFETCH(QString, stock);
    QFETCH(QString, reply);
    QFETCH(QString, price);
    QFETCH(QString, position);
    QFETCH(QString, error);
    m_family.setReply(kQueryCode, codeReply(reply));
    KesZGPopDlg dlg;
    dlg.show();
    // An empty stock starts no search, so waiting for an answer would run into the time-out.
    if (!stock.isEmpty())
        typeAndWait(dlg, stock);
    QTest::keyClicks(dlg.priceEdit(), price);
    // Shows that the price field took the keys as typed, so the "." row really tests a lone point
    // and not an empty field.
    QCOMPARE(dlg.priceEdit()->text(), price);
    QTest::keyClicks(dlg.positionEdit(), position);
    QTest::mouseClick(dlg.findChild<QPushButton *>(QStringLiteral("btn_commit")), Qt::LeftButton);
    QCOMPARE(dlg.errorLabel()->text(), error);
    // A dialog that was never finished also reports Rejected, so the visibility check is what
    // proves that a failed commit leaves the form open.
    QCOMPARE(dlg.result(), error.isEmpty() ? int(QDialog::Accepted) : int(QDialog::Rejected));
    QCOMPARE(dlg.isVisible(), !error.isEmpty());
}

void tst_KesZGPopDlg::cancelRejects()
{
    KesZGPopDlg dlg;
    dlg.show();
    // Stock, price and position are all filled in, so the rejection comes from the button and not
    // from a failed check.
    typeAndWait(dlg, QStringLiteral("6"));
    QTest::keyClicks(dlg.priceEdit(), QStringLiteral("9"));
    QTest::keyClicks(dlg.positionEdit(), QStringLiteral("1"));
    QTest::mouseClick(dlg.findChild<QPushButton *>(QStringLiteral("btn_cancle")), Qt::LeftButton);
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    QVERIFY(!dlg.isVisible());
}

void tst_KesZGPopDlg::readBack_data()
{
    QTest::addColumn<QString>("stock");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("code");
    QTest::addColumn<float>("costPrice");
    // A text with a blank is split at its last one: "A B 600000" gives "A B" and 600000, although
    // that name is in no reply. A market prefix is dropped from the code. A bare code or bare name
    // is completed from the matches, so 600000 yields 浦发银行.
    QTest::newRow("picked entry") << "浦发银行 600000" << "12.34" << "浦发银行" << "600000" << 12.34f;
    QTest::newRow("name with a blank") << "A B 600000" << "1" << "A B" << "600000" << 1.0f;
    QTest::newRow("prefixed code") << "平安银行 sz000001" << "0.5" << "平安银行" << "000001" << 0.5f;
    QTest::newRow("bare code") << "600000" << "3" << "浦发银行" << "600000" << 3.0f;
    QTest::newRow("bare name") << "平安银行" << "3" << "平安银行" << "000001" << 3.0f;
}

void tst_KesZGPopDlg::readBack()
{
    QFETCH(QString, stock);
    QFETCH(QString, price);
    QFETCH(QString, name);
    QFETCH(QString, code);
    QFETCH(float, costPrice);
    KesZGPopDlg dlg;
    dlg.show();
    typeAndWait(dlg, stock);
    // Closes the match list that typing opened, without changing the stock text, before the other
    // fields are used.
    QTest::keyClick(dlg.stockEdit(), Qt::Key_Escape);
    QTest::keyClicks(dlg.priceEdit(), price);
    typeText(dlg.positionEdit(), QStringLiteral("半仓"));
    QTest::mouseClick(dlg.findChild<QPushButton *>(QStringLiteral("btn_commit")), Qt::LeftButton);
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    // The start values differ from every expected result, so an output that getZGMsg() leaves
    // untouched fails the comparison.
    QString gotName = QStringLiteral("unset");
    QString gotCode = QStringLiteral("unset");
    float gotPrice = -1;
    QString gotPosition;
    dlg.getZGMsg(gotName, gotCode, gotPrice, gotPosition);
    QCOMPARE(gotName, name);
    QCOMPARE(gotCode, code);
    QCOMPARE(gotPrice, costPrice);
    QCOMPARE(gotPosition, QStringLiteral("半仓"));
}

QTEST_MAIN(tst_KesZGPopDlg)
#include "tst_keszgpopdlg.moc"
