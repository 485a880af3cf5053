/*
 * Declares the link between a window and the shared message bus. A window overrides the virtual
 * hooks to receive messages, answer requests and follow stock code or activation changes, and uses
 * the plain functions to send. Identity on the bus is the path, which grows by the owner's path
 * when setOwner is called. Styles, the detail parameter and the bus itself are static and so
 * shared by every object.
 */
#pragma once

#include "vornbasecontrol_global.h"
#include "any.h"
#include "internalmsgobj.h"
#include "stockquotelistparam.h"

#include <QString>

#include <map>

struct VornStyles;

using VornMsgParams = std::map<QString, QString>;

// Bus mix-in of every window; inherited beside a Qt class. GUI thread only.
// Objects are deleted through their Qt class, so the destructor is not virtual.
class VORNBASECONTROL_EXPORT VornObject
{
public:
    explicit VornObject(QString path = QString());
    VornObject(const VornObject &other);
    VornObject &operator=(const VornObject &other);
    ~VornObject();

    virtual void onMessage(const QString &senderPath, const std::map<QString, QString> &params);
    // Return true when the request was answered through the answer argument.
    virtual bool onProcessGetMessage(const QString &name, std::map<QString, QString> &params, Any &answer);
    // An override that skips the base version must store the code itself, or getStockCode keeps
    // returning the old one.
    virtual void setStockCode(const QString &code);
    virtual void afterActive();
    virtual void afterDeactive();
    virtual void onNetIoReady(bool ready);
    virtual void OnStockCodeChange();

    QString getPath() const { return m_path; }
    QString getStockCode() const { return m_stockCode; }
    VornObject *getOwner() const { return m_owner; }

    void sendMessage(const QString &target, const std::map<QString, QString> &params, bool record = false);
    void getMessage(const QString &target, const std::map<QString, QString> &params, Any &answer);
    void broadcastMessage(const std::map<QString, QString> &params);
    void setDefaultMsg(const QString &target, const std::map<QString, QString> &params);
    // Does nothing for an empty path, even with force set.
    void attachMessageBus(bool force = false);
    void detachMessageBus();
    void setOwner(VornObject *owner);

    int getGlobalPageId() const;
    void setGlobalPageId(int id);
    int getGlobalChildPageId() const;
    void setGlobalChildPageId(int id);

    static void MsgBack();
    static void clearHistoryMsgList();
    static QString createMsg(const QString &name, const std::map<QString, QString> &params);
    // Adds to params rather than clearing it, so pass an empty map to get the message's parameters
    // alone.
    static bool parseMsg(const QString &text, QString &name, std::map<QString, QString> &params);
    static void init();
    // Deletes the shared bus; nothing here creates it again.
    static void unInit();

    static void setVornStyles(VornStyles *styles);
    static VornStyles *getVornStyles();
    // Stored by copy and returned by copy, so changing a fetched value has no effect until it is
    // set again.
    static void setDetailStockListParam(const StockQuoteListParam &param);
    static StockQuoteListParam getDetailStockListParam();

    static QString globalStockCode;
    static InternalMsgObj *m_sMsgBus;

private:
    static VornStyles *m_vornStyles;
    static StockQuoteListParam m_stockDetailParam;

    friend class InternalMsgObj;

    QString m_stockCode;
    int m_reserved;
    // A plain back link: this class never deletes the owner.
    VornObject *m_owner = nullptr;
    QString m_path;
    // The bus's handles to this object's own registry entries; never copied,
    // since a copy is not registered.
    InternalMsgObj::ObjectSlot m_busSlot;
};
