#pragma once

#include "vornim_global.h"

#include "popuptwinkleframedialog.h"

#include <memory>

class KesZGInputEdit;
class KesZGPopFrame;
class QLabel;
class QLineEdit;
class QPushButton;

// The customer's diagnosis request: a stock, a cost price and a position.
// exec() gives 1 once "提交" passed the checks; getZGMsg then reads the form.
class VORNIM_EXPORT KesZGPopDlg : public PopupTwinkleFrameDialog
{
    Q_OBJECT

public:
    explicit KesZGPopDlg(QWidget *parent = nullptr);
    ~KesZGPopDlg() override;

    void getZGMsg(QString &stockName, QString &stockCode, float &costPrice, QString &position);
    void setErrString(const QString &text);

    KesZGInputEdit *stockEdit() const;
    QLineEdit *priceEdit() const;
    QLineEdit *positionEdit() const;
    QLabel *errorLabel() const;

public slots:
    void slotTipDis(const QString &text, int field);

private:
    void onCommit();

    std::unique_ptr<KesZGPopFrame> m_form;
};
