#pragma once

#include "basepage.h"
#include "immsgmanager/imrecords.h"
#include "immsgmanager/messagedef.h"
#include "records/innercustomer.h"
#include "vornim_global.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QStringList>
#include <QVector>

class AudioTimeLine;
class IMSearchUi;
class QPushButton;

namespace Imx {

class CustomTableWidget;
class LableSelectPanel;
class MsgSelectPanel;
class MsgSendHelper;
class TextEdit;

// One message (text, emoji, pictures or a voice clip) to many customers,
// chosen by label or by search, sent in batches the server accepts.
class VORNIM_EXPORT GroupSendingPage : public BasePage
{
    Q_OBJECT

public:
    static constexpr int kBatchSize = 200;
    static constexpr int kMaxTextUnits = 2000;
    static constexpr quint64 kNoRecord = ~quint64(0);

    explicit GroupSendingPage(QWidget *parent = nullptr, const QString &name = QString());
    ~GroupSendingPage() override;

    void afterActive() override;
    void afterDeactive() override;
    void onNetIoReady(bool ready) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    TextEdit *input() const { return m_input; }
    CustomTableWidget *table() const { return m_table; }
    LableSelectPanel *labelPanel() const { return m_labelPanel; }
    AudioTimeLine *recordBar() const { return m_recordBar; }
    IMSearchUi *searchUi() const { return m_search; }
    QPushButton *sendButton() const { return m_sendBt; }
    int pendingCount() const { return m_pending.size(); }
    // Receivers that missed at least one message of a refused request; a
    // click on the resend button sends those requests again.
    int failedReceiverCount() const;
    int failedRequestCount() const { return m_failed.size(); }
    QPushButton *resendButton() const { return m_resendBt; }
    quint64 pendingRecordId() const { return m_recordId; }

    // The input as the messages Send would make; false with error set when
    // the text is too long.
    bool convertEditContentToMsgList(QList<MessageDef::Message> &out, QString &error);

public slots:
    void sendMsg();
    void slotlExpression(const QString &filename, const QString &code);
    void slotImgSelected(const QString &path);
    void slotStartRecordVoice();
    void slotRecentStopRecordForId(int type, quint64 recordId, const QString &file, int timeLen, const QString &errStr);
    void slotAddUserItem(const QVector<Imx::InnerCustomer> &items);
    void slotRemoveUserItem(const QVector<Imx::InnerCustomer> &items);
    void slotsTextChanged(const quint64 &uid);
    void slotRemoveUid();
    // Sends every refused request again: the same message (same client id)
    // to the same receivers, nobody else.
    void resendFailed();

private:
    void sweepUploadOnlyFiles();
    void createWg();
    QWidget *createTopWnd();
    BaseWidget *createSelectedWnd(BaseWidget *parent);
    BaseWidget *createBottomWnd();
    // A request the server refused: its message and the receivers it missed.
    struct FailedSend
    {
        MessageDef::Message message;
        QVector<quint64> receivers;
    };

    void onMsgPushResponse(unsigned int id, const ProcessMsgResponse &response, const MessageDef::Message &message,
                           const QVector<quint64> &receivers);
    void sendToReceivers(const QVector<quint64> &receivers, const MessageDef::Message &message);
    void reportFailures();
    void updateCustom();
    void sendInBatches(const QList<MessageDef::Message> &messages);
    MessageDef::Message baseMessage() const;
    void box(const QString &text);

    AudioTimeLine *m_recordBar = nullptr;
    MsgSendHelper *m_sender = nullptr;
    CustomTableWidget *m_table = nullptr;
    TextEdit *m_input = nullptr;
    QPushButton *m_sendBt = nullptr;
    QMap<unsigned int, MessageDef::Message> m_pending;
    // Pasted pictures taken over from the input: removed once no pending
    // request reads them any more.
    QSet<QString> m_uploadOnlyFiles;
    LableSelectPanel *m_labelPanel = nullptr;
    QVector<quint64> m_receivers;
    MsgSelectPanel *m_toolRow = nullptr;
    QMap<QString, QString> m_emojiCodes;
    IMSearchUi *m_search = nullptr;
    quint64 m_recordId = kNoRecord;
    QList<FailedSend> m_failed;
    // Reasons of refusals not told yet, each once.
    QStringList m_untoldReasons;
    QPushButton *m_resendBt = nullptr;
};

} // namespace Imx
