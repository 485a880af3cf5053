#pragma once

// The one store of the signed-in user's chat data: own record, contacts,
// conversations, unread counts, diagnosis bookkeeping, read marks, heads and
// an image cache. Loads when the connection becomes ready, follows the
// server's pushes, clears when the connection goes away.
//
// GUI thread only: every method, every reply callback and every signal.

#include "vornim_global.h"

#include "immsgmanager/imhistoryrecords.h"
#include "immsgmanager/imrecords.h"
#include "records/innercustomer.h"
#include "records/useritem.h"

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVector>

#include <memory>

class ResourceHelper;

namespace Imx {

class VORNIM_EXPORT ImInnerDataMgr : public QObject
{
    Q_OBJECT

public:
    static constexpr unsigned int kIdle = 0xFFFFFFFFu;
    static constexpr quint64 kNoUser = ~quint64(0);
    // Failed contact-list requests after which a load gives up.
    static constexpr int kMaxMailListFailures = 20;
    static constexpr quint64 kMailListPage = 100;
    // Answered contact pages after which a load ends with what it has: a
    // server that ignores `start` would otherwise be asked for ever.
    static constexpr int kMaxMailListPages = 1000;
    // Unread counts above this are taken as this (a sum of them stays an int).
    static constexpr int kMaxUnreadCount = 1000000;

    static ImInnerDataMgr *instance();

    ResourceHelper *getResourceHelper() const { return m_resourceHelper; }
    // Cancels one download of the resource helper.
    void cancle(unsigned int reqId);

    // True: load (or, with contacts present, reload the counts). False: save
    // what must survive, then clear everything.
    void netIoReady(bool ready);
    void init();
    void uninit();

    // ---- queries ----
    Staff getSelfInfo() const { return m_self; }
    const QVector<InnerCustomer> &getMailListVec() const { return m_mailListVec; }
    const QMap<quint64, InnerCustomer> &getMailListMap() const { return m_mailListMap; }
    int getMailListCount() const { return m_mailListMap.size(); }
    // Builds the list first when it is empty.
    const QVector<UserItem> &getConversationVec();
    const QMap<quint64, int> &getnormalMsgUnReadedMap() const { return m_normalUnread; }
    int getNormalMsgUnReadedCount() const;
    const QMap<quint64, int> &getDagnosticUnReadedMap() const { return m_diagUnread; }
    int getTotalDagnosticUnReadedCount() const;
    // Read from the history database on first use.
    const QMap<quint64, int> &getDiagnosticstockUserMap();
    int getTotalDiagnosticMsgCount() const;
    const QMap<quint64, int> &getUnDiagnosticstockUserMap() const { return m_pendingDiag; }
    int getTotalUnDiagnosticMsgCount() const;
    bool isReaded(quint64 uid, quint64 msgId, bool diagnosis) const;
    bool getImgCache(const QString &url, QString &localPath) const;
    QString getUserHeadIcon(qint64 uid, unsigned int kind);

    // ---- changes ----
    void setNormalMsgUnReaded(quint64 uid, int n);
    void setDagnosticUnReaded(quint64 uid, int n);
    void setNormalMsgUnReadedMap(const QMap<quint64, int> &map);
    void setDagnosticUnReadedMap(const QMap<quint64, int> &map);
    void setDiagnosticstockUserMap(const QMap<quint64, int> &map);
    void setUnDiagnosticstockUserMap(const QMap<quint64, int> &map);
    void plusDiagnosticstockUser(quint64 uid, int n);
    void plusUnDiagnosticstockUser(quint64 uid, int n);
    void subUnDiagnosticstockUser(quint64 uid, int n);
    void setConversationVec(const QVector<UserItem> &items);
    void prependConversationVec(const QVector<UserItem> &items);
    void apendConversationVec(const QVector<quint64> &uids);
    void append(const QVector<Customer> &customers);
    void setMailList(const QVector<InnerCustomer> &vec, const QMap<quint64, InnerCustomer> &map);
    void setUserData(const InnerCustomer &customer);
    void setImgCache(const QString &url, const QString &localPath);
    void setNonReaded(quint64, quint64, bool) {}

    // Test seam: the read marks as they are now.
    const QMap<quint64, AlreadyMsgData> &readMarksForTest() const { return m_readMarks; }

signals:
    void signalFinishedRefreshMailList(int code, const QString &message);
    void signalChangeUnreadMsg();
    void signalMsgNotice(unsigned int ReqId, const MsgNotice &data);
    void signalReadedStatus(unsigned int ReqId, const MsgReadedNotice &data);
    // A pushed diagnosis-message notice (type 1): not counted here; the
    // diagnosis pages keep their own counts.
    void signalZGMsgNotice(unsigned int ReqId, const MsgNotice &data);
    // The chat link went down or its session ended: what was on its way
    // will not be answered.
    void signalNetIoDown();

private:
    explicit ImInnerDataMgr(QObject *parent = nullptr);
    ~ImInnerDataMgr() override;
    static void destroyInstance();

    void cancle();
    void clearAll();
    void resetSelf();

    void refreshCustormerSelfInfo();
    void OnCustormerSelfInfoResponse(unsigned int reqId, const GetUserBaseinfoByIdResponse &reply);
    void refreshCustormerMailList();
    void OnGetAllStaffResponse(unsigned int reqId, const GetAllStaffResponse &reply);
    void refreshEmployeeSelfInfo();
    void OnEmployeeSelfInfoResponse(unsigned int reqId, const GetStaffIdentityResponse &reply);
    void refreshEmployeeMailList();
    void requestCustomerPage(quint64 start);
    void OnAllCustomersResponse(unsigned int reqId, const GetAllCustomersResponse &reply);
    void refreshNormaMsgUnRead();
    void onUnreadResponse(unsigned int reqId, const GetUnreadConversationResponse &reply);
    void refreshReadedStatusOfEmployee();
    void onReadedStatusResponse(unsigned int reqId, const GetReadedStatusResponse &reply);
    void msgNoticeCallBack(unsigned int reqId, const MsgNotice &notice);
    void readedStatusNoticeCallBack(unsigned int reqId, const MsgReadedNotice &notice);
    void reqSelfHead();
    void onHeadFileResponse(unsigned int reqId);
    void removeInvalidNormalMsgUnReaded();
    void removeInvalidDiagnosticstockUser();
    void saveDiagnosed();

    ResourceHelper *m_resourceHelper = nullptr;
    // Failed contact-list requests and answered pages of the current load.
    int m_mailListFailures = 0;
    int m_mailListPages = 0;
    unsigned int m_selfInfoReqId = kIdle;
    unsigned int m_mailListReqId = kIdle;
    unsigned int m_unreadReqId = kIdle;
    unsigned int m_readedReqId = kIdle;
    unsigned int m_headReqId = kIdle;
    // One own-head download per load at most.
    bool m_selfHeadRequested = false;
    void flushPrepended();
    // Builds the conversation list from the stored sessions when it has not
    // been built yet, so that rows pushed before it do not replace them.
    void ensureConversations();

    QVector<UserItem> m_conversationVec;
    // Rows put in front since the list was last read, newest last: a pushed
    // notice costs the same with ten thousand rows as with ten.
    QVector<UserItem> m_prepended;
    QMap<quint64, UserItem> m_conversationMap;
    QVector<InnerCustomer> m_mailListVec;
    QMap<quint64, InnerCustomer> m_mailListMap;
    QMap<quint64, int> m_diagnosed;
    QMap<quint64, int> m_pendingDiag;
    QMap<quint64, int> m_diagUnread;
    QMap<quint64, int> m_normalUnread;
    QMap<quint64, AlreadyMsgData> m_readMarks;
    Staff m_self;
    QString m_selfHeadPath;
    QMap<QString, QString> m_imgCache;
    std::unique_ptr<MsgNoticeCallbackWrap> m_noticeListener;
    std::unique_ptr<MsgReadedNoticeCallbackWrap> m_readedListener;
};

} // namespace Imx

Q_DECLARE_METATYPE(MsgNotice)
Q_DECLARE_METATYPE(MsgReadedNotice)
