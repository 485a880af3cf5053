#pragma once

#include "basewidget.h"

#include <QHash>
#include <QVector>

class SideBar;

// One page button of the side bar. The button shows no text; its look comes
// from the style sheet through the object name.
struct SideBarEntry
{
    int pageId = 0;
    int childId = -1;
    QString caption;
    QString objectName;
};

// The vertical bar along the left edge of the main window: a logo and a
// column of page buttons that follows every page change of the shell.
class MainSideBar : public BaseWidget
{
    Q_OBJECT

public:
    static constexpr int kWidth = 70;
    // Room above and below the logo.
    static constexpr int kLogoAbove = 10;
    static constexpr int kLogoBelow = 11;
    // Not a page: the button opens the public-account dialog.
    static constexpr int kPublicNumberId = 11;
    // 资讯: the information centre's notices and count belong to it.
    static constexpr int kInfoPageId = 6;

    // The buttons, top to bottom.
    static const QVector<SideBarEntry> &entries();

    explicit MainSideBar(QWidget *parent = nullptr, const QString &path = QString());

    void createWg();
    void switchPage(int id);
    void showPublicNumberDlg();
    void onMessage(const QString &sender, const std::map<QString, QString> &message) override;
    void onPageChanged(const std::map<QString, QString> &message);

    SideBar *sideBar() const { return m_sideBar; }

public slots:
    void slotsButtonClick(int id);

private:
    int m_lastPageId = 0;
    SideBar *m_sideBar = nullptr;
    QHash<int, SideBarEntry> m_entries;
};
