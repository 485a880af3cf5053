/*
 * Declares a search box that spreads its text to registered sources and shows their rows in one
 * shared table. Sources and the focus handler belong to the caller; the result panel is made only
 * when there is something to show.
 */
#pragma once

#include "basewidget.h"
#include "vornbasecontrol_global.h"

#include <QList>
#include <QSet>

class AbstractSearchSource;
class QLineEdit;
class QPushButton;
class SearchEditFocusHandler;
class SearchResultTableView;
class SearchResultWidget;

class VORNBASECONTROL_EXPORT VornSearchEdit : public BaseWidget
{
    Q_OBJECT
public:
    explicit VornSearchEdit(QWidget *parent = nullptr);

    void registerSource(AbstractSearchSource *source);
    void registerFocusHandler(SearchEditFocusHandler *handler);
    void setPopPanelHeight(int height);
    void setShowEidtText(bool show);
    void silentlySetEditText(const QString &text);
    QLineEdit *lineEdit() const;
    QWidget *resultArea() const;

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void sigEditClear();
    void sigPopupHide();

private slots:
    void onTextChanged(const QString &text);
    void onClearClicked();
    void onResultReady(AbstractSearchSource *source);
    void onHideResult();
    void onSetEditText(const QString &text);

private:
    void createWg();
    void showResult();
    void hideResultWidget();
    void createResultWidget();
    void connectTextChanged();

    /* Not owned and not watched for destruction, so it must live as long as it is registered; null
       turns the reports off. */
    SearchEditFocusHandler *m_focusHandler = nullptr;
    QList<AbstractSearchSource *> m_sources;
    /* Sources still to answer the last text; when the last one has answered, the results are
       shown. */
    QSet<AbstractSearchSource *> m_waiting;
    QWidget *m_editArea = nullptr;
    QWidget *m_resultArea = nullptr;
    QPushButton *m_searchBtn = nullptr;
    QLineEdit *m_lineEdit = nullptr;
    QPushButton *m_clearBtn = nullptr;
    SearchResultWidget *m_resultWidget = nullptr;
    SearchResultTableView *m_resultTable = nullptr;
    int m_popHeight = 400;
    bool m_showEditText = true;
    /* Last text sent to the sources, with its spaces already simplified. */
    QString m_lastText;
    /* Lets onSetEditText cut off onTextChanged alone. */
    QMetaObject::Connection m_textConnection;
};
