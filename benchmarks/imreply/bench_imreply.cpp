// Decodes a 1,000-message history reply and a 5,000-customer list through the
// chat reply dispatcher, measured against parsing the same bytes alone in the
// same run.

#include "benchtiming.h"
#include "clientsocket/pack.h"
#include "immsgmanager/imrspmsg.h"

#include "im_msg.pb.h"
#include "im_user.pb.h"

#include <cstdio>
#include <string>

namespace {

// Serializes two replies once, then times the same bytes two ways: a bare protobuf parse, and a
// packet passed through dispatchResponse to the handlers set in main. Those handlers count the
// records they receive, which ties the timings to real deliveries and decides the exit status. The
// figures are divided by the number of elements so that the two replies can be compared.
constexpr auto kMessages = 1000;
constexpr auto kCustomers = 5000;
constexpr auto kRounds = 30;

std::string makeHistory()
{
    QuoteProto::GetMsgResponse reply;
    reply.mutable_ret()->set_err_code(0);
    reply.set_totalnum(kMessages);
    // All messages go into one msgdata entry; the handler in main counts the first entry only.
    QuoteProto::MsgResponseData *conversation = reply.add_msgdata();
    conversation->set_requid(5);
    for (int i = 0; i < kMessages; ++i) {
        QuoteProto::MsgData *m = conversation->add_detail_data();
        m->set_version(1);
        m->set_svr_msg_type(0);
        m->set_cli_msg_type(11);
        // Each text is 120 bytes of a single letter, and i % 26 keeps it within a to z: message 27
        // is all 'b'.
        m->set_msg(std::string(120, char('a' + i % 26)));
        m->set_climsgid(1000000 + i);
        m->set_fromuid(i % 2 ? 5 : 6);
        m->set_svrmsgid(2000000 + i);
        m->set_msgtime(1797408000 + i);
        m->set_status(1);
    }
    return reply.SerializeAsString();
}

// Uid, name, nickname and url differ per customer, the other fields repeat. Each element also
// carries a nested userinfo and one label, so the decoder has submessages to build as well as flat
// fields.
std::string makeCustomers()
{
    QuoteProto::GetAllCustomersResponse reply;
    reply.mutable_ret()->set_err_code(0);
    for (int i = 0; i < kCustomers; ++i) {
        QuoteProto::Customer *c = reply.add_customers();
        QuoteProto::UserBaseInfo *u = c->mutable_userinfo();
        u->set_uid(100000 + i);
        u->set_name("customer" + std::to_string(i));
        u->set_nickname("nick" + std::to_string(i));
        u->set_url("http://img.example/head/" + std::to_string(i) + ".png");
        c->set_valid(1);
        c->set_remark("remark");
        c->set_age("40");
        c->set_shares_age("10");
        c->set_assets(123456.5);
        c->set_real_assets(100000.25);
        c->set_product_id(7);
        c->set_product_name("product");
        c->set_group_name("group");
        c->set_service_start_time(1797408000);
        c->set_service_end_time(1829000000);
        QuoteProto::LabelInfo *l = c->add_labels();
        l->set_lable_id(3);
        l->set_lable_info("vip");
        l->set_lable_type(1);
    }
    return reply.SerializeAsString();
}

// Wire must be the type that body was serialized from, and cmd the command for that same reply, or
// the two timings cover different work.
template<class Wire>
void report(const char *what, quint16 cmd, const std::string &body, int elements, IMRspMsg &dispatcher)
{
    Pack_ pack;
    pack.cmd = cmd;
    pack.seq = 1;
    // The bytes are copied here, once, outside both timings. The explicit length matters because
    // serialized protobuf may contain zero bytes.
    pack.body = QByteArray(body.data(), int(body.size()));
    const qint64 parseOnly = bench::bestOf(kRounds, [] {}, [&body] {
        // A new message per call makes the parse allocate its fields again, not reuse those of the
        // previous round.
        Wire wire;
        wire.ParsePartialFromString(body);
    });
    const qint64 dispatch = bench::bestOf(kRounds, [] {}, [&] { dispatcher.dispatchResponse(pack); });
    std::printf("%-28s %6d elements  parse %8.1f ns/element  dispatch %8.1f ns/element  ratio %.2f\n", what, elements,
                double(parseOnly) / elements, double(dispatch) / elements, double(dispatch) / double(parseOnly));
}

} // namespace

int main()
{
    IMRspMsg dispatcher;
    int delivered = 0;
    // The handlers have to be set before report runs. The isEmpty test guards first(), which needs
    // a non-empty list.
    dispatcher.getMsgResponse = [&delivered](unsigned int, const GetMsgResponse &r) {
        delivered += r.msgdata.isEmpty() ? 0 : r.msgdata.first().detail_data.size();
    };
    dispatcher.getAllCustomersResponse = [&delivered](unsigned int, const GetAllCustomersResponse &r) {
        delivered += r.customers.size();
    };
    report<QuoteProto::GetMsgResponse>("GetMsgResponse", 20002, makeHistory(), kMessages, dispatcher);
    report<QuoteProto::GetAllCustomersResponse>("GetAllCustomersResponse", 21003, makeCustomers(), kCustomers,
                                                dispatcher);
    std::printf("(%d records delivered; aim: ratio at most 2)\n", delivered);
    return delivered > 0 ? 0 : 1;
}
