#pragma once

// Holds the chat requests a test's code sends, without a connection, and
// decodes each one with protoc (not our encoder's reader) for checks.
// Replies and pushes are injected through the request manager's test seam.

#include "immsgmanager/immsgmanager.h"

#include <QList>
#include <QProcess>
#include <QString>

class ChatRequestLog
{
public:
    ChatRequestLog()
    {
        IMMsgManager::instance()->setRequestRecorderForTest(
            [this](const IMMsgManager::TestRequest &request) { m_requests.append(request); });
    }
    ~ChatRequestLog() { IMMsgManager::instance()->setRequestRecorderForTest(nullptr); }
    ChatRequestLog(const ChatRequestLog &) = delete;
    ChatRequestLog &operator=(const ChatRequestLog &) = delete;

    QList<IMMsgManager::TestRequest> all() const { return m_requests; }
    QList<IMMsgManager::TestRequest> ofCommand(int cmd) const
    {
        QList<IMMsgManager::TestRequest> out;
        for (const IMMsgManager::TestRequest &r : m_requests)
            if (r.cmd == cmd)
                out.append(r);
        return out;
    }
    IMMsgManager::TestRequest last(int cmd) const
    {
        const QList<IMMsgManager::TestRequest> list = ofCommand(cmd);
        return list.isEmpty() ? IMMsgManager::TestRequest() : list.last();
    }
    void clear() { m_requests.clear(); }

    static bool isPending(unsigned int id) { return IMMsgManager::instance()->isPendingForTest(id); }

    // protoc's text of a request body, one line, for a message of
    // im_msg.proto ("GetMsgRequest").
    static QString decode(const QString &message, const QByteArray &body)
    {
        QProcess protoc;
        protoc.start(QStringLiteral("protoc"),
                     {QStringLiteral("--proto_path=" VORN_SOURCE_DIR "/shell/vorndatalayer/improto"),
                      QStringLiteral("--proto_path=" VORN_SOURCE_DIR "/shell/vorndatalayer/proto"),
                      QStringLiteral("--decode=QuoteProto.") + message, QStringLiteral("im_msg.proto")});
        if (!protoc.waitForStarted())
            return QStringLiteral("protoc did not start");
        protoc.write(body);
        protoc.closeWriteChannel();
        if (!protoc.waitForFinished(10000))
            return QStringLiteral("protoc did not finish");
        return QString::fromUtf8(protoc.readAllStandardOutput()).simplified();
    }

private:
    QList<IMMsgManager::TestRequest> m_requests;
};
