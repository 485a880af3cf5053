/*
 * Declares the widget callers use to fill an item row and learn which item was chosen, whether in
 * the row or in its overflow menu.
 */
#pragma once

#include "vornbasecontrol_global.h"

#include <QStringList>
#include <QWidget>

class IndItem;
class QAction;
class QMenu;
namespace Ui {
class IndMenu;
}

class VORNBASECONTROL_EXPORT IndMenuMaster : public QWidget
{
    Q_OBJECT
public:
    IndMenuMaster(const QStringList &items, QWidget *parent = nullptr);
    explicit IndMenuMaster(QWidget *parent = nullptr);
    ~IndMenuMaster() override;

    void addItem(const QString &text);
    void addItem(const QStringList &list);
    void insertItem(int index, const QString &text);
    void removeItem(const QString &text);
    QString currentItem() const;
    void setCurrentItem(const QString &text);

signals:
    /* Sent for user choices only; setCurrentItem() does not raise it. */
    void signalItemClicked(const QString &text);

private:
    void onTextClicked(int kind, int index, const QString &text, const QPoint &pos);
    void onMenuTriggered(QAction *action);

    /* These three stay null after the constructor that takes only a parent. */
    Ui::IndMenu *m_ui = nullptr;
    IndItem *m_item = nullptr;
    QMenu *m_menu = nullptr;
};
