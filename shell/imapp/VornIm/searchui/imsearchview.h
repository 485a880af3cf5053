#pragma once

#include "searchitemdata.h"
#include "vornim_global.h"

#include <QListView>

#include <functional>

class IMSearchDelegate;
class IMSearchModel;

// The frameless drop-down of the contact search box. Only the rows in sight
// get their head images; each new window of rows replaces the last download.
class VORNIM_EXPORT IMSearchView : public QListView
{
    Q_OBJECT

public:
    explicit IMSearchView(QWidget *parent = nullptr);
    // Cancels the head download still pending, so that it never calls back.
    ~IMSearchView() override;

    void setData(const QVariant &list);
    void hisotryClear();
    void updateForScrollChanged();

    IMSearchModel *searchModel() const { return m_model; }
    // The line edit hands every key press here before editing with it.
    void handleKey(QKeyEvent *event);

signals:
    void signalItemClicked(const SearchItemData &item);

private:
    void itemClicked(const QModelIndex &index);
    void requstHeadUrls(const QList<SearchItemData> &rows, std::function<void(const QList<SearchItemData> &)> callback);

    IMSearchModel *m_model = nullptr;
    IMSearchDelegate *m_delegate = nullptr;
    unsigned int m_headRequest = 0xFFFFFFFFu;
};
