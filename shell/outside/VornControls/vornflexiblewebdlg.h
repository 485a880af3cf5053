#pragma once

#include "vorncontrols_global.h"
#include "basewidget.h"

class QLabel;

// Web dialog for pages that carry the login token. This stand-in shows the
// title and the address without the query (where the token travels).
class VORNCONTROLS_EXPORT VornFlexibleWebDlg : public BaseWidget
{
    Q_OBJECT

public:
    explicit VornFlexibleWebDlg(QWidget *parent = nullptr, const QString &path = QString());

    void createWg();
    void setPageInfo(const QString &title, const QString &url);
    QString pageUrl() const { return m_url; }

private:
    QLabel *m_label = nullptr;
    QString m_url;
};
