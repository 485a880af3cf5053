#pragma once

#include "searchitemdata.h"
#include "vornim_global.h"

#include <QList>
#include <QWidget>

class IMSearchView;
class SearchFaceInputWnd;

// Contact search box: a line edit whose text opens a drop-down of the contacts
// whose name or nickname holds it; choosing one reports its uid.
class VORNIM_EXPORT IMSearchUi : public QWidget
{
    Q_OBJECT

public:
    explicit IMSearchUi(QWidget *parent = nullptr);
    ~IMSearchUi() override;

    void setData(const QList<SearchItemData> &items);

    SearchFaceInputWnd *inputRow() const { return m_input; }
    IMSearchView *dropDown() const { return m_view; }

signals:
    void signalTextChanged(const quint64 &uid);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onText(const QString &text);
    void doSearch(const QString &text);
    void onItemChosen(const SearchItemData &item);

    QList<SearchItemData> m_items;
    SearchFaceInputWnd *m_input = nullptr;
    IMSearchView *m_view = nullptr;
};
