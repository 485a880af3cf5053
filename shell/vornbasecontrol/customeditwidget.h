#pragma once

#include "basewidget.h"
#include "vornbasecontrol_global.h"

class CustomLineEdit;
class QHBoxLayout;
class QPushButton;

class VORNBASECONTROL_EXPORT CustomEditWidget : public BaseWidget
{
    Q_OBJECT
public:
    // The longest text, in characters, an edit may make. A longer text the
    // caller gives is shown whole and may only be shortened.
    static constexpr int kMaxCharacters = 10;

    explicit CustomEditWidget(const QString &text = QString(), QWidget *parent = nullptr);

    void resizeEx();
    void setBtnEnabled(bool enabled);
    void setText(const QString &text);
    CustomLineEdit *lineEdit() const;

signals:
    void editFinished(const QString &strText);

public slots:
    void onEditFinished();
    void onBtnClicked();

private:
    void createWg();
    void onLostFocus();
    void fitToText();
    void refuseOverLimit(const QString &text);

    CustomLineEdit *m_lineEdit = nullptr;
    QPushButton *m_editBtn = nullptr;
    QHBoxLayout *m_layout = nullptr;
    QString m_text;
    // The text as last edited within the limit.
    QString m_accepted;
    bool m_finished = false;
};
