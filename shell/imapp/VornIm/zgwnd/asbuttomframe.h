#pragma once

#include "vornim_global.h"

#include <QFrame>

// Bottom row of a diagnosis request: the time of the answer and the buttons
// ("收起" on answered requests, "取消" and "发送" on pending ones).
class VORNIM_EXPORT ASButtomFrame : public QFrame
{
    Q_OBJECT

public:
    ASButtomFrame(int listType, uint time, QWidget *parent = nullptr);

    void setDiagnoseTime(uint time, bool show);
    QString timeText() const { return m_time; }
    bool timeShown() const { return m_show; }

signals:
    void signalHideBtnClicked();
    void signalCancleBtnClicked();
    void signalEnsureBtnClicked();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    static QString diagnoseText(uint time);

    QString m_time;
    int m_listType = 0;
    bool m_show = false;
};
