#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>

class DataController;
class QuotePeerProcess;

// The quote-server peer and the process's DataController, logged in to it:
// the set-up every family request test shares. The helpers record a Qt Test
// failure themselves when the peer does not answer.
class FamilyPeer
{
public:
    static constexpr int kEventTimeoutMs = 10000;

    FamilyPeer() = default;
    ~FamilyPeer();
    FamilyPeer(const FamilyPeer &) = delete;
    FamilyPeer &operator=(const FamilyPeer &) = delete;

    // Starts the peer, has it decode the requests of the given commands
    // (command, full request message name), initialises the data controller
    // and logs in; true once the link is ready.
    bool start(quint64 uid, const QList<QPair<int, QString>> &decoders);
    template <std::size_t N>
    bool start(quint64 uid, const char *const (&decoders)[N][2])
    {
        QList<QPair<int, QString>> list;
        for (const auto &row : decoders)
            list.append({QString::fromLatin1(row[0]).toInt(), QString::fromLatin1(row[1])});
        return start(uid, list);
    }
    // Logs out and stops the peer.
    void stop();
    // Pins the server time to an evening, outside trading hours, so the
    // real poll timer sends nothing again whatever the wall clock says;
    // start() does so, and tests that moved the time into trading hours
    // come back here.
    void quietPoll();
    QString errorString() const { return m_error; }

    QuotePeerProcess *peer() const { return m_peer; }
    DataController *dc() const { return m_dc; }

    void command(const QJsonObject &cmd);
    // The canned reply for every later request of the command.
    void setReply(int cmd, const QJsonValue &reply);
    // A frame sent at once under seq (0: a push).
    void send(int cmd, uint32_t seq, const QJsonObject &reply);
    // The request as the peer decoded it: its text, "<no frame>" when none
    // came in time, "<undecodable> ..." when it did not parse.
    QString requestText(uint32_t id, int cmd);
    // Frames of the command sent under the id so far.
    int framesOf(uint32_t id, int cmd);

private:
    QuotePeerProcess *m_peer = nullptr;
    DataController *m_dc = nullptr;
    QString m_error;
};
