// Fuzz entry point for the message bus's text messages ("name?key=value&..."),
// which carry what pages, web pages and URLs put into them.
//
// Input: the message text as UTF-8 bytes.
//
// What must hold, whatever the text:
// - no crash and no undefined behaviour (the sanitizers watch);
// - a text without '?' does not parse; one with it does;
// - what parses, written again with createMsg, parses to the same name and
//   parameters;
// - sending, asking and broadcasting the text on a bus with registered
//   objects reaches only live objects, and an object deleted in between is
//   reached by nothing.
#include "any.h"
#include "internalmsgobj.h"
#include "vornobject.h"

#include <QCoreApplication>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

namespace {

using Params = std::map<QString, QString>;

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "bus message: %s\n", what);
    std::abort();
}

class Listener : public VornObject
{
public:
    explicit Listener(const QString &path)
        : VornObject(path)
    {
    }
    void onMessage(const QString &, const Params &) override { ++messages; }
    bool onProcessGetMessage(const QString &, Params &, Any &) override
    {
        ++questions;
        return true;
    }
    int messages = 0;
    int questions = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_busmessage";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    Q_UNUSED(app);

    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    QString parsedName;
    Params params;
    const bool parsed = VornObject::parseMsg(text, parsedName, params);
    if (parsed != text.toUtf8().contains('?'))
        fail("parse result does not follow the '?'");
    if (parsed) {
        QString againName;
        Params again;
        if (!VornObject::parseMsg(VornObject::createMsg(parsedName, params), againName, again))
            fail("a written message does not parse");
        if (againName != parsedName || again != params)
            fail("a written message parses to something else");
    }

    // A second bus beside the process's one, with objects on both; one of
    // them goes before the text is sent.
    InternalMsgObj local;
    auto going = std::make_unique<Listener>(parsed ? parsedName : QStringLiteral("going"));
    Listener staying(QStringLiteral("staying"));
    going->attachMessageBus(true);
    local.attach(going->getPath(), going.get());
    local.attach(QStringLiteral("other"), going.get());
    local.attach(QStringLiteral("staying"), &staying);
    staying.attachMessageBus(true);
    going.reset();
    if (local.registered(QStringLiteral("other")))
        fail("a deleted object is still registered");

    for (InternalMsgObj *bus : {&local, VornObject::m_sMsgBus}) {
        bus->sendMessage(QStringLiteral("staying"), text, true);
        Any answer;
        bus->getMessage(text, answer);
        bus->broadcast(&staying, text);
        bus->msgBack();
        bus->clearHistory();
    }
    return 0;
}
