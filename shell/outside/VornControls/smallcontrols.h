#pragma once

#include "vorncontrols_global.h"
#include "basedialog.h"
#include "basewidget.h"

#include <QLabel>
#include <QPoint>
#include <QPushButton>
#include <QStringList>

// A label that reports clicks.
class VORNCONTROLS_EXPORT ActivityLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ActivityLabel(const QString &text = QString(), QWidget *parent = nullptr);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};

// The title bar's alert bell; its state flags follow the alert manager's.
class VORNCONTROLS_EXPORT BellButton : public QPushButton
{
    Q_OBJECT

public:
    explicit BellButton(QWidget *parent = nullptr);

    void setStates(int flags);
    void removeFlag(int flag);
    int states() const { return m_states; }

private:
    void updateLook();

    int m_states = 0;
};

class QTableWidget;

// The list of the program's keyboard shortcuts, read from the shortcut file
// the main window uses. A normal window: it closes with Escape or its button
// and is only hidden, so the next request shows the same window again.
class VORNCONTROLS_EXPORT KeyPopWnd : public BaseDialog
{
    Q_OBJECT

public:
    struct Row
    {
        QString name;
        QString keys;
    };

    explicit KeyPopWnd(QWidget *parent = nullptr);

    // The working entries of a shortcut file, in file order: those that are
    // shortcuts ("modify") and send their message ("enable") with a key Qt
    // can read. A missing, oversized or malformed file gives none.
    static QList<Row> readShortcutRows(const QString &path);
    QTableWidget *table() const { return m_table; }

private:
    QTableWidget *m_table = nullptr;
};

class VORNCONTROLS_EXPORT SelfStockImportDialog : public BaseDialog
{
    Q_OBJECT

public:
    explicit SelfStockImportDialog(QWidget *parent = nullptr);
};

// The information views' shared state.
class VORNCONTROLS_EXPORT InfoStyle : public QObject
{
    Q_OBJECT

public:
    static InfoStyle *instance();

signals:
    // The information views reload the watch list.
    void signalUpdateCustomStockCache();

private:
    InfoStyle() = default;
};

// The detail pop-up of one stock's alert.
class VORNCONTROLS_EXPORT StockWaringDetailWidget : public BaseWidget
{
    Q_OBJECT

public:
    explicit StockWaringDetailWidget(QWidget *parent = nullptr);
    void OnStockCodeChange() override;
};

// The short tip after a stock was added to or removed from the watch list.
class VORNCONTROLS_EXPORT AddZXSuccessTip
{
public:
    static void showTips(bool added, const QStringList &groups, const QPoint &at, int flags);
};
