#pragma once

// The recording bar: a thin strip shown while a voice clip is recorded, with
// a growing band, a blinking dot and the buttons "发送" and "取消". It starts
// and stops the shared recorder and reports each outcome, tagged with the
// record id that startRecord returned, through signalRecentStopRecordForId:
//   type 0  a clip was kept: file, timeLen in whole seconds, "success"
//   type 1  the user cancelled: "stop"
//   type 2  the recorder refused or degraded the start: its message
// A bar reports only what belongs to its own recordings. Errors of a start
// arrive after startRecord has returned the id. Hiding or destroying a bar
// while its recording runs throws that recording away.
//
// GUI thread only.

#include "vornim_global.h"

#include <QColor>
#include <QFrame>
#include <QString>
#include <QTimer>

class QLabel;
class QPushButton;

class VORNIM_EXPORT AudioTimeLine : public QFrame
{
    Q_OBJECT
    Q_PROPERTY(QColor bk READ bk WRITE setBk)
    Q_PROPERTY(QColor runBk READ runBk WRITE setRunBk)
    Q_PROPERTY(QColor dotBk READ dotBk WRITE setDotBk)

public:
    static constexpr int kMaxSeconds = 60;
    static constexpr int kTickMs = 200;
    static constexpr int kNoDeviceCloseMs = 2000;

    explicit AudioTimeLine(QWidget *parent = nullptr);
    ~AudioTimeLine() override;

    void connectIMAudioSignals();
    quint64 startRecord();

    QColor bk() const { return m_bk; }
    void setBk(const QColor &c) { m_bk = c; update(); }
    QColor runBk() const { return m_runBk; }
    void setRunBk(const QColor &c) { m_runBk = c; update(); }
    QColor dotBk() const { return m_dotBk; }
    void setDotBk(const QColor &c) { m_dotBk = c; update(); }

    int tickCount() const { return m_ticks; }
    bool isCounting() const { return m_tickTimer.isActive(); }
    static quint64 currentRecordId() { return s_currentId; }
    // The user's words for a recorder's failure text (which stays in the
    // log as it is); an unknown text is given back unchanged.
    static QString describeRecorderError(const QString &recorderText);
    // Test seams: shorter ticks, and the class-wide counter.
    void setTickIntervalMs(int ms) { m_tickTimer.setInterval(ms); }
    void setTickCountForTest(int ticks) { m_ticks = ticks; update(); }
    static void setRecordCounterForTest(quint64 value) { s_counter = value; }

signals:
    void signalRecentStopRecordForId(int type, quint64 recordId, QString file, int timeLen, QString errStr);

public slots:
    void on_btnSend_clicked();
    void on_btnCancel_clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void onTick();
    void onRecorderError(quint64 recordId, int type, const QString &msg, bool refused);
    void onRecorderFile(quint64 recordId, const QString &file);
    bool ownsRunningRecording() const;
    void dropRunningRecording();

    QLabel *m_icon = nullptr;
    QLabel *m_description = nullptr;
    QPushButton *m_send = nullptr;
    QPushButton *m_cancel = nullptr;

    int m_maxSeconds = kMaxSeconds;
    int m_ticks = 0;
    QTimer m_tickTimer;
    QTimer m_closeTimer;
    QColor m_bk;
    QColor m_runBk;
    QColor m_dotBk;
    quint64 m_ownId = 0;
    bool m_started = false;
    bool m_connected = false;

    static quint64 s_counter;
    static quint64 s_currentId;
};
