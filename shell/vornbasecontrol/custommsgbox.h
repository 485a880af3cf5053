/*
 * Declares a dialog whose content and default button are chosen at construction and can be changed
 * later. The user's answer can be read in two ways: as the result code, which is a
 * QMessageBox::StandardButton value, or as the clicked button itself.
 */
#pragma once

#include "vornbasecontrol_global.h"
#include "popuptwinkleframedialog.h"

#include <QMessageBox>

#include <functional>

class QAbstractButton;
class QDialogButtonBox;
class QGridLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

// Modal question and notice box in the system's own frame.
class VORNBASECONTROL_EXPORT CustomMsgBox : public PopupTwinkleFrameDialog
{
    Q_OBJECT

public:
    enum StyleSkin {
        SkinDefault = 0,
        SkinAlternate = 1,
    };

    // Replaces the modal loop of every box while set; tests answer boxes
    // through it so that nothing blocks. Null restores the real loop.
    using ExecHook = std::function<int(CustomMsgBox *)>;
    static void setExecHook(ExecHook hook);

    explicit CustomMsgBox(QWidget *parent = nullptr, const QString &title = tr("Tip"),
                          const QString &text = QString(),
                          QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                          QMessageBox::StandardButton defaultButton = QMessageBox::Ok,
                          StyleSkin skin = SkinDefault);
    ~CustomMsgBox() override;

    void setTitle(const QString &title);
    void setText(const QString &text);
    void ajustSize(int width, int height, bool wordWrap);
    void setDefaultButton(QPushButton *button);
    // Has an effect only if the button was among those passed to the constructor.
    void setDefaultButton(QMessageBox::StandardButton button);
    // Null until setDefaultButton() has accepted a button of this box.
    QPushButton *defaultButton() const { return m_pDefaultButton; }
    // Stays null when the dialog is closed without a click on one of the box's buttons, so check
    // it before use.
    QAbstractButton *clickedButton() const { return m_pClickedButton; }
    QMessageBox::StandardButton standardButton(QAbstractButton *button) const;
    int execReturnCode(QAbstractButton *button) const;

    QLabel *label() const { return m_pLabel; }
    QDialogButtonBox *buttonBox() const { return m_pButtonBox; }

public slots:
    int exec() override;
    void onButtonClicked(QAbstractButton *button);

protected:
    void changeEvent(QEvent *event) override;

private:
    void translateButtons();

    // The label and button box are children of the central widget and the layouts belong to it
    // too; these pointers do not own anything.
    QLabel *m_pLabel = nullptr;
    QGridLayout *m_pGridLayout = nullptr;
    QDialogButtonBox *m_pButtonBox = nullptr;
    QAbstractButton *m_pClickedButton = nullptr;
    QPushButton *m_pDefaultButton = nullptr;
    QVBoxLayout *m_pVLayout = nullptr;
};
