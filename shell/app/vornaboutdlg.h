#pragma once

#include "popuptwinkleframedialog.h"

#include <QVariant>

class VornAboutDlgForm;

// The modal "关于我们" box: product name and four rows of version data.
class VornAboutDlg : public PopupTwinkleFrameDialog
{
public:
    explicit VornAboutDlg(QWidget *parent);
    ~VornAboutDlg() override;

    // A null value keeps what is shown; a map fills the four rows, a
    // missing key emptying its row.
    void setInfo(const QVariant &info);

private:
    VornAboutDlgForm *m_form = nullptr;
};
