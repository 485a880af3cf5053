/*
 * Checks the observer base class from the side of code that derives from it. One small subclass
 * fills the inherited texts directly to test defaults, token changes and copying; another
 * overrides the virtuals and records the calls that arrive through a base pointer. A helper reads
 * vtable slots out of member pointers, so that a moved or added virtual is noticed. Each test
 * makes its own objects, so their order does not matter.
 */
#include "server/webengineeventobserver.h"

#include <QtTest>

#include <cstdint>
#include <cstring>

namespace {
class View : public WebEngineEventObserver
{
public:
    // Sets the inherited fields without switchToken(), so the getters can be tested apart from it.
    View(const QString &token, const QString &channel)
    {
        m_token = token;
        m_channelName = channel;
    }
    QString cmdPath() const { return m_cmdPath; }
};

// A subclass as outside code writes it against the exported class: the
// seven virtuals overridden, and one of its own after them.
class OutsideView : public WebEngineEventObserver
{
public:
    // The counter lies outside the object, so it can be read after the delete. It must be set
    // before destruction, as it is used unchecked.
    ~OutsideView() override { ++*destroyed; }
    void onResponse(const QString &message) override { calls << QStringLiteral("response:") + message; }
    void onWebviewConnect(int hwnd) override { calls << QStringLiteral("connect:%1").arg(hwnd); }
    void onWebviewDisconnect() override { calls << QStringLiteral("disconnect"); }
    void onNetworkConnected() override { calls << QStringLiteral("network"); }
    QRect getViewRect() override { return QRect(1, 2, 3, 4); }
    void switchToken(const QString &token) override { calls << QStringLiteral("token:") + token; }
    // Marks the first slot after those of the base class.
    virtual int ownVirtual() { return 42; }

    QStringList calls;
    int *destroyed = nullptr;
};

// The vtable slot a pointer to a virtual member function names, where the
// compiler's C++ ABI tells it (the Itanium ABI: the pointer holds one plus
// the slot's byte offset); -1 for a non-virtual function or another ABI.
template <typename Member>
int vtableSlot(Member member)
{
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    struct Representation {
        std::uintptr_t pointer;
        std::ptrdiff_t adjustment;
    };
    static_assert(sizeof(Member) == sizeof(Representation), "not the Itanium member-pointer layout");
    Representation raw;
    std::memcpy(&raw, &member, sizeof raw);
    // A virtual function is marked by the lowest bit; for others the word is the function's
    // address, which is even.
    if (!(raw.pointer & 1))
        return -1;
    // With 8-byte pointers, slot 2 lies at byte 16 and is stored as 17: (17 - 1) / 8 = 2.
    return int((raw.pointer - 1) / sizeof(void *));
#else
    Q_UNUSED(member)
    return -1;
#endif
}
} // namespace

class tst_WebEngineEventObserver : public QObject
{
    Q_OBJECT
private slots:
    void defaults();
    void switchTokenOnlyChangesTheToken();
    void copyCarriesAllTexts();
    void sevenVirtualsInTheirOrder();
    void subclassOfTheSevenIsCalledThroughTheBase();
};

void tst_WebEngineEventObserver::defaults()
{
    WebEngineEventObserver observer;
    QCOMPARE(observer.getToken(), QString());
    QCOMPARE(observer.getChannelName(), QString());
    const QRect rect = observer.getViewRect();
    QVERIFY(rect.isNull());
    // isNull() looks only at the size. As right is left + width - 1, the value -1 with width 0
    // also fixes left at 0; the same goes for bottom and top.
    QCOMPARE(rect.right(), -1);
    QCOMPARE(rect.bottom(), -1);
}

void tst_WebEngineEventObserver::switchTokenOnlyChangesTheToken()
{
    View view(QStringLiteral("a"), QStringLiteral("chan"));
    view.setCmdPath(QStringLiteral("prog?"));
    view.switchToken(QStringLiteral("b"));
    QCOMPARE(view.getToken(), QStringLiteral("b"));
    QCOMPARE(view.getChannelName(), QStringLiteral("chan"));
    QCOMPARE(view.cmdPath(), QStringLiteral("prog?"));
}

void tst_WebEngineEventObserver::copyCarriesAllTexts()
{
    View source(QStringLiteral("tok"), QStringLiteral("chan"));
    source.setCmdPath(QStringLiteral("prog?"));
    const View copy(source);
    // Starts out empty, so the texts found below can only come from the assignment.
    View assigned{QString(), QString()};
    assigned = source;
    for (const View *view : std::initializer_list<const View *>{&copy, &assigned}) {
        QCOMPARE(view->getToken(), QStringLiteral("tok"));
        QCOMPARE(view->getChannelName(), QStringLiteral("chan"));
        QCOMPARE(view->cmdPath(), QStringLiteral("prog?"));
    }
}

// Subclasses built separately call these functions by slot number, so a changed order would make
// them reach the wrong one.
void tst_WebEngineEventObserver::sevenVirtualsInTheirOrder()
{
    if (vtableSlot(&WebEngineEventObserver::onResponse) < 0)
        QSKIP("the vtable layout cannot be read with this compiler");
    // The destructor takes the first two slots (complete and deleting).
    QCOMPARE(vtableSlot(&WebEngineEventObserver::onResponse), 2);
    QCOMPARE(vtableSlot(&WebEngineEventObserver::onWebviewConnect), 3);
    QCOMPARE(vtableSlot(&WebEngineEventObserver::onWebviewDisconnect), 4);
    QCOMPARE(vtableSlot(&WebEngineEventObserver::onNetworkConnected), 5);
    QCOMPARE(vtableSlot(&WebEngineEventObserver::getViewRect), 6);
    QCOMPARE(vtableSlot(&WebEngineEventObserver::switchToken), 7);
    // Nothing after them: a subclass's own first virtual comes next.
    QCOMPARE(vtableSlot(&OutsideView::ownVirtual), 8);
}

void tst_WebEngineEventObserver::subclassOfTheSevenIsCalledThroughTheBase()
{
    int destroyed = 0;
    auto *view = new OutsideView;
    view->destroyed = &destroyed;
    WebEngineEventObserver *base = view;
    base->onResponse(QStringLiteral("m"));
    base->onWebviewConnect(7);
    base->onWebviewDisconnect();
    base->onNetworkConnected();
    base->switchToken(QStringLiteral("t"));
    QCOMPARE(base->getViewRect(), QRect(1, 2, 3, 4));
    QCOMPARE(view->calls, QStringList({QStringLiteral("response:m"), QStringLiteral("connect:7"), QStringLiteral("disconnect"),
                                       QStringLiteral("network"), QStringLiteral("token:t")}));
    QCOMPARE(view->ownVirtual(), 42);
    // Deleting through the base pointer reaches the subclass's destructor only because the base
    // destructor is virtual; the count of 1 proves it.
    delete base;
    QCOMPARE(destroyed, 1);
}

QTEST_APPLESS_MAIN(tst_WebEngineEventObserver)
#include "tst_webengineeventobserver.moc"
