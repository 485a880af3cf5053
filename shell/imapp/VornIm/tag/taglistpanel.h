/*
 * Declares the widgets of the label pages: a column head, one row per label, the list panel, and a
 * detail panel with its button bar. Rows speak to the list panel through signals that carry the
 * label id, and the panel keeps ticks and row widgets by that id. Replies are matched to requests
 * by the ids stored in the list panel. That panel loads on afterActive and empties on
 * afterDeactive, while the detail panel forwards both to its table.
 */
#pragma once

#include "basewidget.h"
#include "immsgmanager/imrecords.h"
#include "vornim_global.h"

#include <QMap>
#include <QVector>

class QCheckBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace Imx {

class TagListTabView;

// Column head of the label list; the tick-all box has no handler here and is driven by
// TagListPanel.
class VORNIM_EXPORT FlagListPanelHead : public BaseWidget
{
    Q_OBJECT

public:
    explicit FlagListPanelHead(QWidget *parent = nullptr, const QString &name = QString());
    QCheckBox *checkBox() const { return m_checkBox; }

private:
    QCheckBox *m_checkBox = nullptr;
};

// One label row: tick, name, rename and delete buttons.
class VORNIM_EXPORT FlagListPanelItem : public BaseWidget
{
    Q_OBJECT

public:
    FlagListPanelItem(const LabelInfo &tag, QWidget *parent = nullptr, const QString &name = QString());

    void setTag(const LabelInfo &tag, bool checked);
    LabelInfo getTag() const { return m_tag; }
    QCheckBox *checkBox() const { return m_checkBox; }
    QLabel *nameLabel() const { return m_name; }

signals:
    void signalCheckState(quint64 tagId, bool bCheck);
    void signalRename(quint64 tagId);
    void signalDelete(quint64 tagId);

public slots:
    void slotsCheckState(bool bCheck);
    void slotsReNameClicked();
    void slotsDeleteBtClicked();

private:
    QCheckBox *m_checkBox = nullptr;
    // Copy of the label; its id goes out with all three signals.
    LabelInfo m_tag;
    QLabel *m_name = nullptr;
};

// The adviser's labels with ticks, rename, delete and batch delete.
class VORNIM_EXPORT TagListPanel : public BaseWidget
{
    Q_OBJECT

public:
    // Stands for no request waiting. List and rename replies are ignored when their id differs
    // from the stored one.
    static constexpr unsigned int kIdle = 0xFFFFFFFFu;
    static constexpr int kTagIdRole = Qt::UserRole + 1;

    explicit TagListPanel(QWidget *parent = nullptr, const QString &name = QString());
    ~TagListPanel() override;

    QListWidget *list() const { return m_list; }
    FlagListPanelHead *header() const { return m_header; }
    QVector<LabelInfo> tagList() const { return m_tagList; }
    // Null when no row shows that id. The pointer is good until the next refresh, which replaces
    // all rows.
    FlagListPanelItem *row(quint64 tagId) const { return m_rows.value(tagId); }
    QPushButton *newButton() const { return m_newBt; }
    QPushButton *batchDeleteButton() const { return m_batchBt; }
    QPushButton *cancelButton() const { return m_cancelBt; }

    void afterActive() override;
    void afterDeactive() override;

signals:
    // data may be null; otherwise it points to a label id that is valid only during the emit.
    void signalSwitchPage(int id, quint64 *data);
    void signalReBack();

public slots:
    void slotsTitleCheckStateAll(bool bCheck);
    void slotsCheckState(quint64 tagId, bool bCheck);
    void slotsRename(quint64 tagId);
    void slotsDelete(quint64 tagId);
    void slotsClickNewBt();
    void slotsClickBatchDeleteBt();
    void slotsClickCancle();
    void slotItemDoubleClicked(QListWidgetItem *item);

private:
    void onTagListResponse(unsigned int id, const StaffLabelManageResponse &reply);
    void onRenameResponse(unsigned int id, const StaffLabelManageResponse &reply);
    void onDeleteResponse(unsigned int id, const StaffLabelManageResponse &reply);
    void refreshList();
    void sendDelete(const QVector<LabelInfo> &labels);
    QString renameRefusal(quint64 tagId, const QString &name) const;

    QListWidget *m_list = nullptr;
    QVector<LabelInfo> m_tagList;
    // Tick state by label id, kept apart from the rows so that it survives their rebuilding.
    QMap<quint64, bool> m_ticks;
    FlagListPanelHead *m_header = nullptr;
    // Not owned: the widgets belong to m_list and change with each refreshList.
    QMap<quint64, FlagListPanelItem *> m_rows;
    unsigned int m_listReqId = kIdle;
    unsigned int m_renameReqId = kIdle;
    // Labels asked to be deleted, by request id. An entry leaves when its reply arrives, whether
    // the delete succeeded or failed.
    QMap<unsigned int, QVector<LabelInfo>> m_pendingDeletes;
    QPushButton *m_newBt = nullptr;
    QPushButton *m_batchBt = nullptr;
    QPushButton *m_cancelBt = nullptr;
};

// Batch delete and cancel buttons under the customer table; clicks leave as signals and no
// selection is held here.
class VORNIM_EXPORT TagEditWidget : public BaseWidget
{
    Q_OBJECT

public:
    explicit TagEditWidget(QWidget *parent = nullptr);
    QPushButton *batchDeleteButton() const { return m_batch; }
    QPushButton *cancelButton() const { return m_cancel; }

signals:
    void batchdelBtnClicked();
    void cancelBtnClicked();

private:
    QPushButton *m_batch = nullptr;
    QPushButton *m_cancel = nullptr;
};

// The customers of one label.
class VORNIM_EXPORT TagDetailPanel : public BaseWidget
{
    Q_OBJECT

public:
    explicit TagDetailPanel(QWidget *parent = nullptr, const QString &name = QString());

    void setTagId(quint64 id);
    TagListTabView *table() const { return m_table; }
    TagEditWidget *editWidget() const { return m_edit; }

    void afterActive() override;
    void afterDeactive() override;

signals:
    void signalSwitchPage(int id, quint64 *data);
    void signalReBack();

private:
    TagListTabView *m_table = nullptr;
    TagEditWidget *m_edit = nullptr;
};

} // namespace Imx
