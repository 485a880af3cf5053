#pragma once

#include "statusbar.h"

class SearchEdit;

// The strip along the bottom of the main window.
class MainStatusBar : public StatusBar
{
    Q_OBJECT

public:
    static constexpr int kHeight = 28;

    explicit MainStatusBar(QWidget *parent = nullptr, const QString &path = QString());

    void createWg();
    void onNetIoReady(bool ready) override;

private:
    SearchEdit *m_searchEdit = nullptr;
};
