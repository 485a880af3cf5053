/*
 * Declares the frame that holds the ASItemWnd rows of one request list; requests come in as
 * AssertStkData and are looked up or removed by message id.
 */
#pragma once

#include "assertstkdata.h"
#include "vornim_global.h"

#include <QFrame>
#include <QList>

#include <memory>

class ASItemWnd;
class QScrollArea;
class QVBoxLayout;

// A scrollable list of diagnosis requests of one customer: kind 1 holds the
// pending requests, kind 0 the answered ones.
class VORNIM_EXPORT ASExposeWnd : public QFrame
{
    Q_OBJECT

public:
    explicit ASExposeWnd(int listType, QWidget *parent = nullptr);
    ~ASExposeWnd() override;

    void addItem(const AssertStkData &data, bool front);
    void addItems(const QList<AssertStkData> &list, bool front);
    void clearItems();
    void setCurrentUser(quint64 uid);
    bool hasItem(qint64 msgId) const;
    bool removeItem(qint64 msgId);

    const QList<ASItemWnd *> &items() const { return m_items; }
    QScrollArea *scrollArea() const;

signals:
    void signalScrollMaximumValueTrigger(int maxVale);
    void signalMsgAleadyZG(qint64 msgid);

public slots:
    void slotRecentItemSelected(qint64 index);

private:
    struct Form;

    // Form is incomplete in this header, so the destructor has to be defined where Form is
    // complete; defaulting it here would not compile.
    std::unique_ptr<Form> m_form;
    QList<ASItemWnd *> m_items;
    int m_listType = 0;
    quint64 m_customer = 0;
};
