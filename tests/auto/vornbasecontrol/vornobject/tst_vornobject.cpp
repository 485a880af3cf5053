/*
 * Checks a message bus and the objects that register on it under text paths, by sending real
 * messages and comparing what arrives. Probe objects append each delivery to a log that the test
 * owns, so a test can assert the receiver, the sender, the parameters and the order across
 * objects. Messages travel as text of the form name?key=value&key=value, which the codec tests
 * cover first and the later tests build on. The process-wide bus, its history and its current
 * message are shared by the tests, so history and current message are emptied before each one. The
 * bus itself is torn down after the last test, because the others dereference it.
 */
#include "any.h"
#include "internalmsgobj.h"
#include "vornobject.h"

#include <QAssociativeIterable>
#include <QVariant>
#include <QtTest>

#include <functional>
#include <memory>
#include <string>

using Params = std::map<QString, QString>;
// The alias is needed because the comma in std::map<QString, QString> would split the macro's
// argument. The declaration lets Params be a test data column and travel in a QVariant, and it has
// to stand at global scope, ahead of the unnamed namespace.
Q_DECLARE_METATYPE(Params)

namespace {

// One call of onMessage. The probe fills it by position, so the order of the fields matters.
struct Delivery
{
    // The probe's path at the moment of delivery, which is not always the path it was registered
    // under: an object found through "owner//p0/o0" still logs "p0/o0".
    QString receiver;
    QString sender;
    Params params;
};

// Records every delivery into one shared log, so the order across objects shows.
class Probe : public VornObject
{
public:
    // A null log is accepted as long as the probe never receives a message, since onMessage
    // dereferences it without a check.
    Probe(const QString &path, QVector<Delivery> *log)
        : VornObject(path)
        , m_log(log)
    {
    }

    // The entry is logged before the hook runs, so a hook that deletes a peer or attaches another
    // object cannot disturb the record of this delivery.
    void onMessage(const QString &sender, const Params &params) override
    {
        m_log->append({getPath(), sender, params});
        if (onDelivery)
            onDelivery();
    }

    // Answers a query whose q parameter is "page" and leaves the answer as it was for others.
    // Indexing the map inserts an empty q when the key is missing, which is possible because the
    // parameters arrive by non-const reference.
    bool onProcessGetMessage(const QString &name, Params &params, Any &answer) override
    {
        if (params[QStringLiteral("q")] == QLatin1String("page"))
            answer = Any(42);
        lastQueryName = name;
        return true;
    }

    // Reads the code back through the getter inside the hook, so seenCode tells whether the new
    // value was already stored when the hook ran.
    void OnStockCodeChange() override { seenCode = getStockCode(); }
    void afterActive() override { ++actives; }

    // Not owned. Tests declare the vector before the probes, so it is destroyed after them.
    QVector<Delivery> *m_log;
    // Optional; lets a test act in the middle of a delivery, such as reading the bus's current
    // message or deleting another receiver.
    std::function<void()> onDelivery;
    QString lastQueryName;
    QString seenCode;
    int actives = 0;
};

// Builds a one-parameter message whose number tells it apart in the log and the history: msg(3)
// sent to "t" becomes the text "t?n=3".
Params msg(int n)
{
    return {{QStringLiteral("n"), QString::number(n)}};
}

// Reads the static pointer on each call instead of keeping a copy, because the bus is gone, and
// the pointer null, after unInit().
InternalMsgObj *bus()
{
    return VornObject::m_sMsgBus;
}

} // namespace

// Qt Test runs the private slots in order of declaration and pairs a function with the one of the
// same name ending in _data, running it once for each row.
class tst_VornObject : public QObject
{
    Q_OBJECT

private slots:
    // Called by Qt Test before each test function and each data row, whereas cleanupTestCase()
    // runs once, after the last of them.
    void init();
    void cleanupTestCase();

    void createMsg_data();
    void createMsg();
    void parseMsg_data();
    void parseMsg();
    void parseKeepsCallersKeys();
    void parseHostileText();

    void sendDelivers();
    void sendToUnknownChangesNothing();
    void historyBound();
    void msgBack();
    void msgBackToDepartedTarget();
    void defaultMsgIsReachedByBack();
    void broadcastOrderAndSender();
    void broadcastSurvivesHandlerDeletingPeer();
    void samePathLaterWins();
    void detachRemovesHistoryOfSender();
    void setOwner();
    void attachNeedsOwnerOrForce();
    void copyIsNotRegistered();
    void assignedKeepsOwnEntries();
    void secondBus_data();
    void secondBus();
    void manyObjectsComeAndGo();
    void getMessageAnswers();
    void pageIds();

    void stockCodeBeforeChange();
    void netIoReady();
    void detailStockListDefault();
    void anyHoldsAndThrows();
    void metaTypeRegistered();
};

void tst_VornObject::init()
{
    VornObject::clearHistoryMsgList();
    // Clearing the history leaves the current message in place, so it is emptied separately. A
    // leftover would be pushed into the history by the next recorded send, and a test that expects
    // one entry after two sends would find two.
    bus()->setCurrent(QString(), QString());
}

void tst_VornObject::cleanupTestCase()
{
    auto survivor = std::make_unique<Probe>(QStringLiteral("late"), nullptr);
    survivor->attachMessageBus(true);
    // Has to wait until the other tests are done, since they use the bus without checking for
    // null. The survivor is still registered at this point, which makes its later destruction the
    // interesting case.
    VornObject::unInit();
    QVERIFY(!VornObject::m_sMsgBus);
    survivor.reset(); // destroying after the bus is gone must not touch it
}

void tst_VornObject::createMsg_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<Params>("params");
    QTest::addColumn<QString>("text");

    QTest::newRow("empty map") << "t" << Params{} << "t?";
    // The map sorts its keys, so a comes out before b although the row lists b first. A space is
    // written as %20, not as a plus sign.
    QTest::newRow("key order and space")
        << "t" << Params{{"b", "1"}, {"a", "x y"}} << "t?a=x%20y&b=1";
    // Escaping & = and ? inside a value keeps them from being read as separators. The underscore
    // is escaped in keys and values too, while the one in the name root_frame stays as it is.
    QTest::newRow("reserved bytes escaped")
        << "root_frame" << Params{{"vorn_cmd", "a&b=c?d"}} << "root_frame?vorn%5Fcmd=a%26b%3Dc%3Fd";
    // The character takes three bytes in UTF-8, and each byte gets its own upper-case escape.
    QTest::newRow("utf8") << "t" << Params{{"k", QString::fromUtf8("青")}} << "t?k=%E9%9D%92";
}

void tst_VornObject::createMsg()
{
    QFETCH(QString, name);
    QFETCH(Params, params);
    QFETCH(QString, text);
    QCOMPARE(VornObject::createMsg(name, params), text);

    QString parsedName;
    Params parsed;
    // The way back starts from an empty map, because parseMsg keeps keys that the map already
    // holds.
    QVERIFY(VornObject::parseMsg(text, parsedName, parsed));
    QCOMPARE(parsedName, name);
    QVERIFY(parsed == params);
}

void tst_VornObject::parseMsg_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("name");
    QTest::addColumn<Params>("params");

    // The pieces are a=1, an empty one, b=%41+c and a=2. The empty piece is skipped, the second a
    // replaces the first, %41 decodes to A and the plus to a space, giving a = "2" and b = "A c".
    QTest::newRow("later key wins, empty pieces, plus and hex")
        << "t?a=1&&b=%41+c&a=2" << true << "t" << Params{{"a", "2"}, {"b", "A c"}};
    // Without a question mark parsing fails and both outputs keep what the caller put there.
    QTest::newRow("no question mark") << "t&a=1" << false << "unchanged" << Params{{"keep", "1"}};
    // An empty name is not a parse error; the text still yields its parameters.
    QTest::newRow("leading question mark") << "?a=1" << true << "" << Params{{"a", "1"}, {"keep", "1"}};
    QTest::newRow("second question mark is query")
        << "t?a=b?c" << true << "t" << Params{{"a", "b?c"}, {"keep", "1"}};
    // A bare key and a key with nothing after the equals sign give the same result, an empty
    // value, so a receiver cannot tell them apart.
    QTest::newRow("piece without equals") << "t?flag&x=" << true << "t"
                                          << Params{{"flag", ""}, {"x", ""}, {"keep", "1"}};
    // An escape needs two hex digits. An incomplete %4, a non-hex %zz and a lone % are kept as
    // literal text and do not fail the parse.
    QTest::newRow("stray percent stays") << "t?p=%4&q=%zz&r=%" << true << "t"
                                         << Params{{"p", "%4"}, {"q", "%zz"}, {"r", "%"}, {"keep", "1"}};
    QTest::newRow("lower-case hex") << "t?k=%e9%9d%92" << true << "t"
                                    << Params{{"k", QString::fromUtf8("青")}, {"keep", "1"}};
    // The name is taken literally, which matches createMsg writing it without escapes.
    QTest::newRow("name not decoded") << "a%20b?" << true << "a%20b" << Params{{"keep", "1"}};
}

void tst_VornObject::parseMsg()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QString, name);
    QFETCH(Params, params);

    // Both outputs start with recognisable content, so a row can show whether the parser wrote to
    // them or left them alone.
    QString parsedName = QStringLiteral("unchanged");
    Params parsed{{"keep", "1"}};
    QCOMPARE(VornObject::parseMsg(text, parsedName, parsed), ok);
    QCOMPARE(parsedName, name);
    // The expected map of the first row does not list the preset key, so it is taken out of the
    // result for that row alone.
    if (ok && text.startsWith(QLatin1String("t?a=1&&")))
        parsed.erase(QStringLiteral("keep"));
    // On a mismatch the parsed map is printed in message form, since QVERIFY2 needs readable text.
    QVERIFY2(parsed == params, qPrintable(VornObject::createMsg(QString(), parsed)));
}

// Within one text the later duplicate wins, but a key the caller had before the call beats the
// text: a stays "mine" and b is added. Callers that want just the text's values must pass an empty
// map.
void tst_VornObject::parseKeepsCallersKeys()
{
    QString name;
    Params parsed{{"a", "mine"}};
    QVERIFY(VornObject::parseMsg(QStringLiteral("t?a=theirs&b=2"), name, parsed));
    QCOMPARE(parsed[QStringLiteral("a")], QStringLiteral("mine"));
    QCOMPARE(parsed[QStringLiteral("b")], QStringLiteral("2"));
}

void tst_VornObject::parseHostileText()
{
    // Invalid UTF-8 after decoding, NUL bytes, a huge piece count: dropped or kept, never a crash.
    const QStringList texts{QStringLiteral("t?a=%FF%FE%00&%C3=%"), QStringLiteral("t?") + QString(20000, '&'),
                            QStringLiteral("t?=") + QString(5000, '%'), QStringLiteral("?"), QString()};
    // First the parser alone, then below the same texts through the bus, where a parsed name must
    // also find a receiver.
    for (const QString &text : texts) {
        QString name;
        Params parsed;
        VornObject::parseMsg(text, name, parsed);
    }
    QVector<Delivery> log;
    Probe target(QStringLiteral("t"), &log);
    target.attachMessageBus(true);
    Probe sender(QStringLiteral("s"), &log);
    for (const QString &text : texts)
        bus()->sendMessage(sender.getPath(), text, true);
    QCOMPARE(log.size(), 3); // "?" names nobody, the empty text has no question mark
    // The value %FF%FE%00 still has three characters after decoding, so neither the invalid bytes
    // nor the NUL cut it short.
    QCOMPARE(log.first().params.at(QStringLiteral("a")).size(), 3);
}

void tst_VornObject::sendDelivers()
{
    QVector<Delivery> log;
    Probe target(QStringLiteral("t"), &log);
    target.attachMessageBus(true);
    // The sender is not attached: sending needs a path to name as the origin, not a registration.
    Probe sender(QStringLiteral("s"), &log);

    QString currentSeenInHandler;
    // Reading the current message inside the handler shows that the bus updates it before it
    // delivers, so a handler can rely on it.
    target.onDelivery = [&] { currentSeenInHandler = bus()->currentMsg(); };
    sender.sendMessage(QStringLiteral("t"), {{"vorn_cmd", "root_switch_page"}, {"page_id", "3"}}, true);

    QCOMPARE(log.size(), 1);
    QCOMPARE(log[0].receiver, QStringLiteral("t"));
    QCOMPARE(log[0].sender, QStringLiteral("s"));
    QCOMPARE(log[0].params.at(QStringLiteral("page_id")), QStringLiteral("3"));
    QCOMPARE(currentSeenInHandler, QStringLiteral("t?page%5Fid=3&vorn%5Fcmd=root%5Fswitch%5Fpage"));
    // The current path belongs to the sender of the current message, not to its receiver.
    QCOMPARE(bus()->currentPath(), QStringLiteral("s"));
}

void tst_VornObject::sendToUnknownChangesNothing()
{
    QVector<Delivery> log;
    Probe target(QStringLiteral("t"), &log);
    target.attachMessageBus(true);
    Probe sender(QStringLiteral("s"), &log);
    sender.sendMessage(QStringLiteral("t"), msg(1), true);
    // The second send moves the first into the history, so both the history and the current
    // message hold something that a failed send could damage.
    sender.sendMessage(QStringLiteral("t"), msg(2), true);
    const auto history = bus()->history();
    const QString current = bus()->currentMsg();

    sender.sendMessage(QStringLiteral("nobody"), msg(3), true);
    // A path attached with a null object must behave like an unknown one: nothing is delivered or
    // recorded.
    bus()->attach(QStringLiteral("null"), nullptr);
    sender.sendMessage(QStringLiteral("null"), msg(4), true);

    QVERIFY(bus()->history() == history);
    QCOMPARE(bus()->currentMsg(), current);
    QCOMPARE(log.size(), 2);
    bus()->detach(&target); // leaves "null" in place; harmless
}

void tst_VornObject::historyBound()
{
    QVector<Delivery> log;
    Probe target(QStringLiteral("t"), &log);
    target.attachMessageBus(true);
    Probe sender(QStringLiteral("s"), &log);
    // The first send just becomes the current message, and the other 22 each push their
    // predecessor, n = 1 to 22. The history keeps 21 entries and drops the oldest, so entry 0
    // holds n = 2 and entry 20 holds n = 22, while n = 23 is current.
    for (int n = 1; n <= 23; ++n)
        sender.sendMessage(QStringLiteral("t"), msg(n), true);

    const auto history = bus()->history();
    QCOMPARE(history.size(), 21);
    for (int i = 0; i < history.size(); ++i)
        QCOMPARE(history[i].second, VornObject::createMsg(QStringLiteral("t"), msg(i + 2)));
    QCOMPARE(bus()->currentMsg(), VornObject::createMsg(QStringLiteral("t"), msg(23)));

    // With the last argument false, a send leaves both the history and the current message
    // untouched.
    sender.sendMessage(QStringLiteral("t"), msg(24), false);
    QCOMPARE(bus()->history().size(), 21);
    QCOMPARE(bus()->currentMsg(), VornObject::createMsg(QStringLiteral("t"), msg(23)));
}

void tst_VornObject::msgBack()
{
    QVector<Delivery> log;
    Probe a(QStringLiteral("a"), &log);
    Probe b(QStringLiteral("b"), &log);
    a.attachMessageBus(true);
    b.attachMessageBus(true);
    Probe s1(QStringLiteral("s1"), &log);
    Probe s2(QStringLiteral("s2"), &log);

    VornObject::MsgBack(); // empty history: nothing
    QVERIFY(log.isEmpty());

    // After these three sends the current message is n = 3 and the history holds n = 1 from s1 and
    // n = 2 from s2.
    s1.sendMessage(QStringLiteral("a"), msg(1), true);
    s2.sendMessage(QStringLiteral("b"), msg(2), true);
    s1.sendMessage(QStringLiteral("a"), msg(3), true);
    log.clear();

    // Going back takes the newest history entry, delivers it with its original sender and makes it
    // current. The message it replaces, n = 3, is not put back into the history, so repeated calls
    // walk steadily towards the oldest entry.
    VornObject::MsgBack();
    QCOMPARE(log.size(), 1);
    QCOMPARE(log[0].receiver, QStringLiteral("b"));
    QCOMPARE(log[0].sender, QStringLiteral("s2"));
    QCOMPARE(log[0].params.at(QStringLiteral("n")), QStringLiteral("2"));
    QCOMPARE(bus()->currentMsg(), VornObject::createMsg(QStringLiteral("b"), msg(2)));

    VornObject::MsgBack();
    QCOMPARE(log.size(), 2);
    QCOMPARE(log[1].receiver, QStringLiteral("a"));
    QCOMPARE(log[1].sender, QStringLiteral("s1"));
    QCOMPARE(log[1].params.at(QStringLiteral("n")), QStringLiteral("1"));

    // With the history used up, the call delivers nothing and the current message stays at n = 1.
    VornObject::MsgBack();
    QCOMPARE(log.size(), 2);
    QCOMPARE(bus()->currentMsg(), VornObject::createMsg(QStringLiteral("a"), msg(1)));
}

void tst_VornObject::msgBackToDepartedTarget()
{
    QVector<Delivery> log;
    Probe s(QStringLiteral("s"), &log);
    {
        Probe gone(QStringLiteral("gone"), &log);
        gone.attachMessageBus(true);
        s.sendMessage(QStringLiteral("gone"), msg(1), true);
        s.sendMessage(QStringLiteral("gone"), msg(2), true);
    }
    log.clear();
    // The entry survives the receiver's destruction because the history is cleaned by sender, and
    // s is alive. Going back still takes the entry and makes it current although nobody receives
    // it, unlike a fresh send to an unknown path, which changes nothing.
    VornObject::MsgBack();
    QVERIFY(log.isEmpty());
    QCOMPARE(bus()->currentMsg(), VornObject::createMsg(QStringLiteral("gone"), msg(1)));
    QVERIFY(bus()->history().isEmpty());
}

void tst_VornObject::defaultMsgIsReachedByBack()
{
    QVector<Delivery> log;
    Probe root(QStringLiteral("root_frame"), &log);
    root.attachMessageBus(true);
    // Sets the current message without delivering or recording it. The next recorded send then
    // pushes it into the history, which is how going back from page 2 arrives at page 1.
    root.setDefaultMsg(QStringLiteral("root_frame"), {{"page_id", "1"}});
    QVERIFY(log.isEmpty());
    QCOMPARE(bus()->currentPath(), QStringLiteral("root_frame"));

    root.sendMessage(QStringLiteral("root_frame"), {{"page_id", "2"}}, true);
    QCOMPARE(bus()->history().size(), 1);
    log.clear();
    VornObject::MsgBack();
    QCOMPARE(log.size(), 1);
    QCOMPARE(log[0].params.at(QStringLiteral("page_id")), QStringLiteral("1"));

    // Clears what can be gone back to, not where the bus is now.
    VornObject::clearHistoryMsgList();
    QVERIFY(bus()->history().isEmpty());
    QVERIFY(!bus()->currentMsg().isEmpty());
}

void tst_VornObject::broadcastOrderAndSender()
{
    QVector<Delivery> log;
    Probe c(QStringLiteral("c"), &log);
    Probe a(QStringLiteral("a"), &log);
    Probe b(QStringLiteral("b"), &log);
    // Attached in the order c, a, b so that delivery in path order can be told from delivery in
    // order of attachment.
    for (Probe *p : {&c, &a, &b})
        p->attachMessageBus(true);
    Probe late(QStringLiteral("late"), &log);
    // The path "late" sorts after "c", so a walk over the live registry would reach it. It gets
    // nothing, which shows that the receivers are settled before the first delivery.
    a.onDelivery = [&] { late.attachMessageBus(true); };

    b.broadcastMessage({{"vorn_cmd", "vorn_netio_notify"}});
    // The sender b is left out, and the receivers see the fixed sender name "broadcast" instead of
    // b's path.
    QCOMPARE(log.size(), 2);
    QCOMPARE(log[0].receiver, QStringLiteral("a"));
    QCOMPARE(log[1].receiver, QStringLiteral("c"));
    for (const Delivery &d : log) {
        QCOMPARE(d.sender, QStringLiteral("broadcast"));
        QCOMPARE(d.params.at(QStringLiteral("vorn_cmd")), QStringLiteral("vorn_netio_notify"));
    }
    QVERIFY(bus()->history().isEmpty());
    QVERIFY(bus()->currentMsg().isEmpty());

    log.clear();
    // A text whose name part is not "broadcast" reaches nobody, even when passed straight to the
    // bus.
    bus()->broadcast(&b, QStringLiteral("notbroadcast?x=1"));
    QVERIFY(log.isEmpty());
}

void tst_VornObject::broadcastSurvivesHandlerDeletingPeer()
{
    QVector<Delivery> log;
    auto a = std::make_unique<Probe>(QStringLiteral("a"), &log);
    auto b = std::make_unique<Probe>(QStringLiteral("b"), &log);
    auto c = std::make_unique<Probe>(QStringLiteral("c"), &log);
    for (auto *p : {a.get(), b.get(), c.get()})
        p->attachMessageBus(true);
    // Deletes b while the broadcast is under way and before its turn. The bus must notice that b
    // has gone, skip it and still reach c.
    a->onDelivery = [&] { b.reset(); };

    Probe sender(QStringLiteral("s"), &log);
    sender.broadcastMessage({});
    QCOMPARE(log.size(), 2);
    QCOMPARE(log[0].receiver, QStringLiteral("a"));
    QCOMPARE(log[1].receiver, QStringLiteral("c"));
}

void tst_VornObject::samePathLaterWins()
{
    QVector<Delivery> log;
    Probe sender(QStringLiteral("s"), &log);
    {
        // The later registration receives; destroying it leaves the path empty.
        Probe first(QStringLiteral("dup"), &log);
        first.attachMessageBus(true);
        {
            Probe second(QStringLiteral("dup"), &log);
            second.attachMessageBus(true);
            QVERIFY(bus()->registered(QStringLiteral("dup")) == &second);
        }
        // The replaced object is not restored when its successor goes; it has to attach again to
        // receive.
        QVERIFY(!bus()->registered(QStringLiteral("dup")));
        sender.sendMessage(QStringLiteral("dup"), msg(1));
        QCOMPARE(log.size(), 0);
        first.attachMessageBus(true);
        sender.sendMessage(QStringLiteral("dup"), msg(2));
        QCOMPARE(log.size(), 1);
    }
    log.clear();

    // Destroying the earlier, replaced object leaves the live one receiving.
    auto first = std::make_unique<Probe>(QStringLiteral("dup"), &log);
    first->attachMessageBus(true);
    Probe second(QStringLiteral("dup"), &log);
    second.attachMessageBus(true);
    // Destruction removes just the entries that still point to the object itself. The path now
    // belongs to second, so its entry stays.
    first.reset();
    QVERIFY(bus()->registered(QStringLiteral("dup")) == &second);
    sender.sendMessage(QStringLiteral("dup"), msg(3));
    QCOMPARE(log.size(), 1);
    QCOMPARE(log[0].params, msg(3));
    // An unregistered object that shares the path detaches nothing of the live one.
    Probe third(QStringLiteral("dup"), &log);
    // Detaching goes by the identity of the object, not by its path; otherwise this call would
    // silence second.
    third.detachMessageBus();
    QVERIFY(bus()->registered(QStringLiteral("dup")) == &second);
    sender.sendMessage(QStringLiteral("dup"), msg(4));
    QCOMPARE(log.size(), 2);

    // An owned object leaves both of its entries, but not a path taken over since.
    Probe root(QStringLiteral("root"), &log);
    auto child = std::make_unique<Probe>(QStringLiteral("child"), &log);
    child->attachMessageBus(true);
    // Setting the owner registers "root//child" beside the existing "child". The taker then
    // replaces the short one, so destroying the child may remove the long entry alone.
    child->setOwner(&root);
    Probe taker(QStringLiteral("child"), &log);
    taker.attachMessageBus(true);
    child.reset();
    QVERIFY(!bus()->registered(QStringLiteral("root//child")));
    QVERIFY(bus()->registered(QStringLiteral("child")) == &taker);
}

void tst_VornObject::detachRemovesHistoryOfSender()
{
    QVector<Delivery> log;
    Probe target(QStringLiteral("t"), &log);
    target.attachMessageBus(true);
    Probe keep(QStringLiteral("keep"), &log);
    {
        // Never attached, yet its history entry has to go with it: that cleaning works on the
        // sender's path and does not depend on a registration.
        Probe leaving(QStringLiteral("leaving"), &log);
        keep.sendMessage(QStringLiteral("t"), msg(1), true);
        leaving.sendMessage(QStringLiteral("t"), msg(2), true);
        keep.sendMessage(QStringLiteral("t"), msg(3), true);
        leaving.sendMessage(QStringLiteral("t"), msg(4), true);
        QCOMPARE(bus()->history().size(), 3);
    }
    // Before the scope ended the history held n = 1, 2 and 3, with n = 4 current. Removing the
    // entry of leaving, n = 2, leaves two, while the current message keeps the departed sender's
    // path.
    const auto history = bus()->history();
    QCOMPARE(history.size(), 2);
    QCOMPARE(history[0].first, QStringLiteral("keep"));
    QCOMPARE(history[1].first, QStringLiteral("keep"));
    QCOMPARE(bus()->currentPath(), QStringLiteral("leaving"));

    Probe nameless(QString(), &log);
    nameless.sendMessage(QStringLiteral("t"), msg(5), true);
    // This second send pushes the first, whose sender path is empty, into the history. Destroying
    // another object without a path must not take that entry for its own.
    nameless.sendMessage(QStringLiteral("t"), msg(6), true);
    const int before = bus()->history().size();
    { VornObject otherNameless; }
    QCOMPARE(bus()->history().size(), before);
}

void tst_VornObject::setOwner()
{
    QVector<Delivery> log;
    Probe root(QStringLiteral("root_frame"), &log);
    Probe o2(QStringLiteral("o2"), &log);
    auto child = std::make_unique<Probe>(QStringLiteral("child"), &log);
    child->attachMessageBus(true);
    // Puts the owner's path and "//" in front of the object's own path. The earlier registration
    // under the short path is kept, so both paths reach the child.
    child->setOwner(&root);
    QCOMPARE(child->getPath(), QStringLiteral("root_frame//child"));
    QVERIFY(child->getOwner() == &root);
    QVERIFY(bus()->registered(QStringLiteral("root_frame//child")) == child.get());
    QVERIFY(bus()->registered(QStringLiteral("child")) == child.get());

    // A new owner is put in front of the path as it stands, so the old owner's part is not
    // replaced. The object now has three entries, and its destruction must clear them all.
    child->setOwner(&o2);
    QCOMPARE(child->getPath(), QStringLiteral("o2//root_frame//child"));

    child.reset();
    for (const QString &path : {QStringLiteral("child"), QStringLiteral("root_frame//child"),
                                QStringLiteral("o2//root_frame//child")})
        QVERIFY(!bus()->registered(path));

    Probe unnamed(QString(), &log);
    // Without a path of its own the object gets its owner but no registration. Root is not
    // attached here, so a wrongly made entry under "root_frame" would show.
    unnamed.setOwner(&root);
    QVERIFY(unnamed.getOwner() == &root);
    QVERIFY(unnamed.getPath().isEmpty());
    QVERIFY(!bus()->registered(QStringLiteral("root_frame//")));
    QVERIFY(!bus()->registered(QStringLiteral("root_frame")));
}

void tst_VornObject::attachNeedsOwnerOrForce()
{
    QVector<Delivery> log;
    Probe owner(QStringLiteral("o"), &log);
    Probe p(QStringLiteral("p"), &log);
    // Without an owner and without the force argument the call does nothing; with force the path
    // is registered.
    p.attachMessageBus();
    QVERIFY(!bus()->registered(QStringLiteral("p")));
    p.attachMessageBus(true);
    QVERIFY(bus()->registered(QStringLiteral("p")) == &p);
    p.detachMessageBus();
    QVERIFY(!bus()->registered(QStringLiteral("p")));

    Probe empty(QString(), &log);
    // Force does not help an empty path, which is never registered here.
    empty.attachMessageBus(true);
    QVERIFY(!bus()->registered(QString()));
}

void tst_VornObject::copyIsNotRegistered()
{
    QVector<Delivery> log;
    Probe source(QStringLiteral("src"), &log);
    source.setStockCode(QStringLiteral("sz000001"));
    source.attachMessageBus(true);
    Probe sender(QStringLiteral("s"), &log);
    Probe target(QStringLiteral("t"), &log);
    target.attachMessageBus(true);
    source.sendMessage(QStringLiteral("t"), msg(1), true);
    source.sendMessage(QStringLiteral("t"), msg(2), true);
    QCOMPARE(bus()->history().size(), 1);
    {
        // Copying and assigning take over the path and the stock code but not the registration.
        // Both copies die at the end of this scope carrying the path "src", and must remove
        // neither the source's entry nor the history recorded under it.
        VornObject copy(source);
        QCOMPARE(copy.getPath(), QStringLiteral("src"));
        QCOMPARE(copy.getStockCode(), QStringLiteral("sz000001"));
        QVERIFY(bus()->registered(QStringLiteral("src")) == &source);
        VornObject assigned;
        assigned = source;
        QCOMPARE(assigned.getPath(), QStringLiteral("src"));
    }
    // The source still holds its path: it keeps receiving and keeps what it recorded.
    QVERIFY(bus()->registered(QStringLiteral("src")) == &source);
    QCOMPARE(bus()->history().size(), 1);
    QCOMPARE(bus()->history().at(0).first, QStringLiteral("src"));
    log.clear();
    sender.sendMessage(QStringLiteral("src"), msg(3));
    QCOMPARE(log.size(), 1);
    QCOMPARE(log[0].receiver, QStringLiteral("src"));
    QCOMPARE(log[0].params, msg(3));
}

// After an assignment an object's path and the paths it is registered under can differ, so
// cleaning up has to follow the registrations. The casts select the base class assignment, which
// leaves the probe's own log and hook alone.
void tst_VornObject::assignedKeepsOwnEntries()
{
    QVector<Delivery> log;
    Probe registeredOne(QStringLiteral("a1"), &log);
    registeredOne.attachMessageBus(true);
    auto other = std::make_unique<Probe>(QStringLiteral("a2"), &log);
    other->attachMessageBus(true);
    {
        auto target = std::make_unique<Probe>(QStringLiteral("a3"), &log);
        target->attachMessageBus(true);
        // Assignment takes the other's fields, not its registrations.
        static_cast<VornObject &>(*target) = registeredOne;
        QCOMPARE(target->getPath(), QStringLiteral("a1"));
        QVERIFY(bus()->registered(QStringLiteral("a3")) == target.get());
        QVERIFY(bus()->registered(QStringLiteral("a1")) == &registeredOne);
        // The other object now says its path is "a1" but is still registered under "a2".
        // Destroying it must free "a2" and leave the real holder of "a1" in place.
        static_cast<VornObject &>(*other) = *target;
        other.reset();
        QVERIFY(!bus()->registered(QStringLiteral("a2")));
        QVERIFY(bus()->registered(QStringLiteral("a3")) == target.get());
        QVERIFY(bus()->registered(QStringLiteral("a1")) == &registeredOne);
    }
    QVERIFY(!bus()->registered(QStringLiteral("a3")));
    QVERIFY(bus()->registered(QStringLiteral("a1")) == &registeredOne);
}

// A bus of its own beside the process's one: each keeps its own entries,
// whichever of object and bus goes first and whichever bus took the object
// first.
void tst_VornObject::secondBus_data()
{
    // Two flags give four rows, covering both orders of attachment and both orders of destruction.
    QTest::addColumn<bool>("localFirst");
    QTest::addColumn<bool>("objectOutlivesBus");
    QTest::newRow("process bus first, object goes first") << false << false;
    QTest::newRow("process bus first, bus goes first") << false << true;
    QTest::newRow("own bus first, object goes first") << true << false;
    QTest::newRow("own bus first, bus goes first") << true << true;
}

void tst_VornObject::secondBus()
{
    QFETCH(bool, localFirst);
    QFETCH(bool, objectOutlivesBus);
    QVector<Delivery> log;
    auto local = std::make_unique<InternalMsgObj>();
    auto object = std::make_unique<Probe>(QStringLiteral("both"), &log);
    Probe stay(QStringLiteral("stay"), &log);
    if (localFirst) {
        local->attach(QStringLiteral("both"), object.get());
        object->attachMessageBus(true);
    } else {
        object->attachMessageBus(true);
        local->attach(QStringLiteral("both"), object.get());
    }
    // A second path for the same object on the same bus, so its destruction has to clear more than
    // one entry there.
    local->attach(QStringLiteral("mine"), object.get());
    local->attach(QStringLiteral("stay"), &stay);
    QVERIFY(bus()->registered(QStringLiteral("both")) == object.get());
    QVERIFY(local->registered(QStringLiteral("both")) == object.get());
    QVERIFY(local->registered(QStringLiteral("mine")) == object.get());

    // Taking over a path on one bus leaves the other bus alone.
    local->attach(QStringLiteral("both"), &stay);
    QVERIFY(local->registered(QStringLiteral("both")) == &stay);
    QVERIFY(bus()->registered(QStringLiteral("both")) == object.get());

    if (objectOutlivesBus) {
        // The bus dies while it still has the object registered. The object must forget this bus,
        // or its own destruction below would reach into freed memory, while its entry on the
        // process bus stays valid.
        local.reset();
        QVERIFY(bus()->registered(QStringLiteral("both")) == object.get());
        object.reset();
        QVERIFY(!bus()->registered(QStringLiteral("both")));
    } else {
        object.reset();
        QVERIFY(!bus()->registered(QStringLiteral("both")));
        // Every registration of the deleted object is gone from both buses,
        // and nothing sent on either reaches it.
        QVERIFY(!local->registered(QStringLiteral("mine")));
        log.clear();
        local->sendMessage(QStringLiteral("stay"), QStringLiteral("mine?n=1"), true);
        local->broadcast(&stay, QStringLiteral("broadcast?n=2"));
        Any answer;
        local->getMessage(QStringLiteral("mine?q=page"), answer);
        local->msgBack();
        VornObject::m_sMsgBus->broadcast(&stay, QStringLiteral("broadcast?n=3"));
        for (const Delivery &d : qAsConst(log))
            QCOMPARE(d.receiver, QStringLiteral("stay"));
        QVERIFY(local->registered(QStringLiteral("both")) == &stay);
        QVERIFY(local->registered(QStringLiteral("stay")) == &stay);
        // One call removes all entries of the object on this bus, both its own path and the one it
        // took over.
        local->detach(&stay);
        QVERIFY(!local->registered(QStringLiteral("both")));
        QVERIFY(!local->registered(QStringLiteral("stay")));
    }
}

// Thousands of registrations leave and come back in a scattered order (the
// registry's nodes are reused and, once it is empty, given back): every path
// still finds its object, and broadcasts still go in path order.
void tst_VornObject::manyObjectsComeAndGo()
{
    constexpr int kCount = 3000;
    QVector<Delivery> log;
    InternalMsgObj local;
    // The second round starts on a registry that was filled and emptied, so leftovers of the first
    // would show.
    for (int cycle = 0; cycle < 2; ++cycle) {
        std::vector<std::unique_ptr<Probe>> objects;
        for (int i = 0; i < kCount; ++i) {
            objects.push_back(std::make_unique<Probe>(QStringLiteral("p%1/o%2").arg(i % 7).arg(i), &log));
            local.attach(objects.back()->getPath(), objects.back().get());
            // A second entry for the same object under a longer path. Attaching directly does not
            // change what getPath() returns, so deliveries through either entry log the same
            // receiver.
            local.attach(QStringLiteral("owner//") + objects.back()->getPath(), objects.back().get());
        }
        // Every third object leaves, in an order unrelated to the paths.
        for (int i = kCount - 1; i >= 0; i -= 3) {
            local.detach(objects[size_t(i)].get());
            objects[size_t(i)].reset();
        }
        for (int i = 0; i < kCount; ++i) {
            const QString path = QStringLiteral("p%1/o%2").arg(i % 7).arg(i);
            // Null for an object that has left, which is also what the registry returns for an
            // unknown path, so one comparison covers both cases.
            VornObject *expected = objects[size_t(i)].get();
            QVERIFY2(local.registered(path) == expected, qPrintable(path));
            QVERIFY2(local.registered(QStringLiteral("owner//") + path) == expected, qPrintable(path));
        }
        log.clear();
        Probe sender(QStringLiteral("sender"), &log);
        local.broadcast(&sender, VornObject::createMsg(QStringLiteral("broadcast"), msg(cycle)));
        // Each object twice: through its "owner//" entry, then through its own
        // path, both runs in path order.
        const int live = kCount - (kCount + 2) / 3;
        // The indexes 2999, 2996 and so on down to 2 have left, 3002 / 3 = 1000 of them in integer
        // division. That leaves 2000 objects with two entries each, or 4000 deliveries.
        QCOMPARE(log.size(), 2 * live);
        // "owner//" sorts before "p", so entry i and entry live + i belong to the same object. The
        // order is that of text, not of numbers: "p0/o21" comes before "p0/o7".
        for (int i = 0; i < live; ++i) {
            QCOMPARE(log[i].receiver, log[live + i].receiver);
            if (i > 0)
                QVERIFY(log[i - 1].receiver < log[i].receiver);
        }
        for (auto &object : objects) {
            if (object)
                local.detach(object.get());
        }
        // Index 0 was not among those removed earlier, so its absence shows that the final round
        // of detaching took effect.
        QVERIFY(!local.registered(QStringLiteral("p0/o0")));
    }
}

void tst_VornObject::getMessageAnswers()
{
    QVector<Delivery> log;
    Probe target(QStringLiteral("root_frame"), &log);
    target.attachMessageBus(true);
    Probe asker(QStringLiteral("asker"), &log);

    Any answer;
    // A query goes to onProcessGetMessage and not to onMessage, which is why the log stays empty.
    // The handler is given the name that was asked for, here the target's path.
    asker.getMessage(QStringLiteral("root_frame"), {{"q", "page"}}, answer);
    QCOMPARE(answer.AnyCast<int>(), 42);
    QCOMPARE(target.lastQueryName, QStringLiteral("root_frame"));
    QVERIFY(log.isEmpty());

    Any untouched(QStringLiteral("x"));
    // The answer is left as the caller set it when nobody holds the path, and likewise below when
    // the receiver does not override the handler. A caller can therefore put a default in it
    // beforehand.
    asker.getMessage(QStringLiteral("nobody"), {{"q", "page"}}, untouched);
    QCOMPARE(untouched.AnyCast<QString>(), QStringLiteral("x"));

    VornObject plain(QStringLiteral("plain"));
    plain.attachMessageBus(true);
    asker.getMessage(QStringLiteral("plain"), {}, untouched);
    QCOMPARE(untouched.AnyCast<QString>(), QStringLiteral("x"));
}

void tst_VornObject::pageIds()
{
    // The page ids are shared by all objects: a value set through one is read through the other.
    // The check for -1 needs them unset so far, and init() does not reset them between tests.
    VornObject a(QStringLiteral("a"));
    VornObject b;
    QCOMPARE(a.getGlobalPageId(), -1);
    QCOMPARE(a.getGlobalChildPageId(), -1);
    a.setGlobalPageId(7);
    b.setGlobalChildPageId(3);
    QCOMPARE(b.getGlobalPageId(), 7);
    QCOMPARE(a.getGlobalChildPageId(), 3);
}

void tst_VornObject::stockCodeBeforeChange()
{
    Probe p(QStringLiteral("p"), nullptr);
    QVERIFY(p.getStockCode().isEmpty());
    p.setStockCode(QStringLiteral("sh600519"));
    // The code is stored before the hook is called. The global stock code is a separate value and
    // does not follow the object's own.
    QCOMPARE(p.seenCode, QStringLiteral("sh600519"));
    QCOMPARE(VornObject::globalStockCode, QStringLiteral("sh600000"));
}

void tst_VornObject::netIoReady()
{
    Probe p(QStringLiteral("p"), nullptr);
    p.onNetIoReady(true);
    // Readiness going away does not call afterActive(), so the count stays at one.
    p.onNetIoReady(false);
    QCOMPARE(p.actives, 1);
    VornObject plain;
    plain.onNetIoReady(true);
}

void tst_VornObject::detailStockListDefault()
{
    StockQuoteListParam param = VornObject::getDetailStockListParam();
    QCOMPARE(param.listType, 6);
    QCOMPARE(param.flag, false);
    QVERIFY(param.stockList.isEmpty());
    // Null as long as no styles have been set in this process.
    QVERIFY(VornObject::getVornStyles() == nullptr);

    VornObject::setDetailStockListParam({2, true, {QStringLiteral("sh600000"), QStringLiteral("sz000001")}});
    param = VornObject::getDetailStockListParam();
    QCOMPARE(param.listType, 2);
    QCOMPARE(param.flag, true);
    QCOMPARE(param.stockList.size(), 2);
    // The parameter is shared by the whole process, so a default-constructed one is put back after
    // the test.
    VornObject::setDetailStockListParam(StockQuoteListParam());
}

void tst_VornObject::anyHoldsAndThrows()
{
    Any empty;
    QVERIFY(empty.IsNull());
    QVERIFY_EXCEPTION_THROWN(empty.AnyCast<int>(), std::bad_cast);

    Any number(5);
    // Written as try and catch because the text of the exception is checked as well as its type.
    try {
        number.AnyCast<QString>();
        QFAIL("no throw");
    } catch (const std::bad_cast &error) {
        QCOMPARE(std::string(error.what()), std::string("bad cast"));
    }

    Any copy(number);
    // AnyCast returns a reference into the held value, so this writes to the copy. The original
    // keeps 5, which shows that copies do not share their content.
    copy.AnyCast<int>() = 6;
    QCOMPARE(number.AnyCast<int>(), 5);
    number = copy;
    QCOMPARE(number.AnyCast<int>(), 6);
    // Assigning an object to itself must not lose the held value.
    number = number;
    QCOMPARE(number.AnyCast<int>(), 6);

    std::function<int(int)> twice = [](int x) { return 2 * x; };
    Any fn(twice);
    QCOMPARE(fn.AnyCast<std::function<int(int)>>()(4), 8);
    // The requested type has to match the held one exactly. A function taking int could be
    // converted to one taking long, but the cast does not try and throws.
    QVERIFY_EXCEPTION_THROWN(fn.AnyCast<std::function<int(long)>>(), std::bad_cast);
}

void tst_VornObject::metaTypeRegistered()
{
    VornObject::init();
    // The lookup goes by the text of the type name, so it must match the registered spelling, with
    // no space after the comma.
    const int id = QMetaType::type("std::map<QString,QString>");
    QVERIFY(id != QMetaType::UnknownType);
    const QVariant v = QVariant::fromValue(Params{{"a", "1"}, {"b", "2"}});
    QVERIFY(v.canConvert<QVariantMap>());
    // The conversion wraps each value in a QVariant, hence the toString() in the check below.
    const QVariantMap converted = v.value<QVariantMap>();
    QCOMPARE(converted.value(QStringLiteral("b")).toString(), QStringLiteral("2"));
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc output is included
// after it because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(tst_VornObject)
#include "tst_vornobject.moc"
