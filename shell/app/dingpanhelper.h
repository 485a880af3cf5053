#pragma once

#include "vornobject.h"

#include <QObject>

#include <map>

class DingPanDialog;
class DingPanMessageDialog;
class DingPanSettingDialog;
class QWidget;

namespace VornData {
struct WarnDoneInfo;
}

// The shell's side of the intraday alerts: opens the alert dialog and the
// per-stock settings after the login and permission checks, keeps the title
// bar's bell in step and pops up and sounds newly fired alerts.
class DingPanHelper : public QObject, public VornObject
{
    Q_OBJECT

public:
    explicit DingPanHelper(QWidget *parent = nullptr);
    ~DingPanHelper() override;

    void onMessage(const QString &senderPath, const std::map<QString, QString> &params) override;
    void onNetIoReady(bool ready) override;

    bool checkPermission();
    void showDingPanDialog();
    void showSettingDialog(const QString &stock);
    void onDingPanStateChanged(int flags);
    void newWarnDoneArrived(const VornData::WarnDoneInfo &record);

    DingPanDialog *dingPanDialog() const { return m_dingPanDlg; }
    DingPanSettingDialog *settingDialog() const { return m_settingDlg; }
    DingPanMessageDialog *messageDialog() const { return m_messageDlg; }

public slots:
    void onTimerShow();

private:
    // Runs one refused or received command with its own parameters.
    void runCommand(const std::map<QString, QString> &params);
    void runSettingCommand(const std::map<QString, QString> &params);

    QWidget *m_parentWidget;
    DingPanSettingDialog *m_settingDlg = nullptr;
    DingPanDialog *m_dingPanDlg = nullptr;
    DingPanMessageDialog *m_messageDlg = nullptr;
    bool m_showAfterLogin = false;
    // The parameters of the last command received.
    std::map<QString, QString> m_lastParams;
    // The command refused for the login, replayed as itself once ready; a
    // command let through in the meantime does not replace it.
    std::map<QString, QString> m_refusedParams;
};
