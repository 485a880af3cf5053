/*
 * Declares the pages for building a label: a left column with the tree, the full page around it,
 * and a page for batch deletion. The full page owns the left column and passes activation and
 * deactivation on to it, which is when the tree loads and drops its data. The accessors expose the
 * child widgets, which stay owned by the page.
 */
#pragma once

#include "basewidget.h"
#include "records/innercustomer.h"
#include "vornim_global.h"

#include <QVector>

class IMSearchUi;
class QCheckBox;
class QLineEdit;
class QPushButton;

namespace Imx {

class CustomTableWidget;
class TagBuildTreeView;

// Left column of the label-building page: the "全选" box over the label tree.
class VORNIM_EXPORT TagLeftPanel : public BaseWidget
{
    Q_OBJECT

public:
    explicit TagLeftPanel(QWidget *parent = nullptr, const QString &name = QString());

    TagBuildTreeView *treeView() const { return m_view; }
    QCheckBox *selectAllBox() const { return m_selectAll; }

    // Called by TagBuildPanel from its own afterActive and afterDeactive, in the same direction
    // each time.
    void afterActive() override;
    void afterDeactive() override;

public slots:
    void slotCheckedSelectAll(bool bCheck);
    void slotViewSetClickAllItem(bool bCheck);

private:
    // Created in the constructor with a Qt parent, which deletes it; the same goes for the other
    // widget pointers here, so no destructor is needed.
    TagBuildTreeView *m_view = nullptr;
    QCheckBox *m_selectAll = nullptr;
};

// Creates a label with the customers chosen in the tree or the search box.
class VORNIM_EXPORT TagBuildPanel : public BaseWidget
{
    Q_OBJECT

public:
    explicit TagBuildPanel(QWidget *parent = nullptr, const QString &name = QString());

    TagLeftPanel *leftPanel() const { return m_left; }
    CustomTableWidget *table() const { return m_table; }
    IMSearchUi *searchUi() const { return m_search; }
    QLineEdit *nameEdit() const { return m_edit; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *cancelButton() const { return m_cancel; }

    void afterActive() override;
    void afterDeactive() override;

signals:
    void signalSwitchPage(int id, quint64 *data);
    void signalReBack();

public slots:
    // The Imx:: prefix matters: moc records parameter types as written, and the text has to match
    // the registered type name for string-based or queued connections.
    void slotClickUserIds(const QVector<Imx::InnerCustomer> &customers, bool bClick);
    void slotRemoveUid(quint64 uid);
    void slotsTextChanged(const quint64 &uid);

private:
    void loadSearchData();
    void onConfirm();
    void onCancel();
    // Shows text in a modal box; with focusEdit the cursor then goes to the name field.
    void refuse(const QString &text, bool focusEdit);

    TagLeftPanel *m_left = nullptr;
    CustomTableWidget *m_table = nullptr;
    IMSearchUi *m_search = nullptr;
    QLineEdit *m_edit = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
};

// The batch-delete page of the label stack; it has no content.
class VORNIM_EXPORT TagBatchDeletePanel : public BaseWidget
{
    Q_OBJECT

public:
    explicit TagBatchDeletePanel(QWidget *parent = nullptr, const QString &name = QString());

signals:
    void signalSwitchPage(int id, quint64 *data);
    void signalReBack();
};

} // namespace Imx
