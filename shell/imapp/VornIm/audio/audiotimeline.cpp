/*
 * Drives the recording strip with a tick timer, a delayed-close timer and the shared IMAudio
 * recorder. startRecord takes a new id and, if an input device exists, starts the recorder; ticks
 * drive both the painting and the time limit. The recorder's files and errors come back as signals
 * matched against m_ownId, so connectIMAudioSignals has to run before a start for them to reach
 * the owner.
 */
#include "audio/audiotimeline.h"

#include "audio/imaudio.h"

#include <QDebug>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>

// Shared across bars so that their ids differ; raised before use, so an m_ownId of 0 means not
// started yet.
quint64 AudioTimeLine::s_counter = 0;
quint64 AudioTimeLine::s_currentId = 0;

namespace {
constexpr double kMaxTicks = 300.0;
const char kRecordingText[] = "正在录音...";
const char kNoDeviceText[] = "当前主机中没有可用的音频输入设备...";
} // namespace

AudioTimeLine::AudioTimeLine(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("AudioTimeLine"));
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Raised);
    resize(543, 44);

    auto *layout = new QHBoxLayout(this);
    layout->setObjectName(QStringLiteral("horizontalLayout"));
    layout->setContentsMargins(0, 0, 0, 0);
    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("labelIcon"));
    m_icon->setMinimumSize(24, 24);
    layout->addWidget(m_icon);
    m_description = new QLabel(QString::fromUtf8(kRecordingText), this);
    m_description->setObjectName(QStringLiteral("labelDescription"));
    layout->addWidget(m_description, 1);
    m_send = new QPushButton(QStringLiteral("发送"), this);
    m_send->setObjectName(QStringLiteral("btnSend"));
    layout->addWidget(m_send);
    m_cancel = new QPushButton(QStringLiteral("取消"), this);
    m_cancel->setObjectName(QStringLiteral("btnCancel"));
    layout->addWidget(m_cancel);
    // Connects by name: clicked of btnSend goes to on_btnSend_clicked. The object names must be
    // set before this call and match the slots.
    QMetaObject::connectSlotsByName(this);

    IMAudio::instance()->init();
    m_tickTimer.setInterval(kTickMs);
    connect(&m_tickTimer, &QTimer::timeout, this, &AudioTimeLine::onTick);
    m_closeTimer.setSingleShot(true);
    connect(&m_closeTimer, &QTimer::timeout, this, [this]() { close(); });
}

AudioTimeLine::~AudioTimeLine()
{
    m_tickTimer.stop();
    // The base destructor can no longer reach this class's hideEvent, so the clip is dropped here.
    dropRunningRecording();
}

void AudioTimeLine::connectIMAudioSignals()
{
    if (m_connected)
        return;
    m_connected = true;
    IMAudio *audio = IMAudio::instance();
    // Queued: the owner learns the id from startRecord before any error of
    // that start reaches it.
    connect(audio, &IMAudio::errerStringForId, this, &AudioTimeLine::onRecorderError, Qt::QueuedConnection);
    // Direct: runs inside stopRecord(true), while m_ticks still holds this clip's length.
    connect(audio, &IMAudio::recentStopRecordFileForId, this, &AudioTimeLine::onRecorderFile);
}

quint64 AudioTimeLine::startRecord()
{
    // A new start on a bar that is still recording begins afresh: the
    // running clip would otherwise keep the microphone with no bar left to
    // stop it.
    dropRunningRecording();
    show();
    s_counter += 1;
    s_currentId = s_counter;
    m_ownId = s_currentId;

    IMAudio *audio = IMAudio::instance();
    if (audio->inputSeam()->inputDeviceCount() == 0) {
        m_started = false;
        m_tickTimer.stop();
        m_description->setText(QString::fromUtf8(kNoDeviceText));
        m_closeTimer.start(kNoDeviceCloseMs);
        return m_ownId;
    }

    // A close still pending from a start without devices must not end this one.
    m_closeTimer.stop();
    m_description->setText(QString::fromUtf8(kRecordingText));
    m_ticks = 0;
    m_tickTimer.start();
    m_started = true;
    audio->startRecord(m_ownId);
    return m_ownId;
}

void AudioTimeLine::onTick()
{
    ++m_ticks;
    update();
    // At 200 ms a tick, 60 * 5 = 300 ticks make one minute; the clip is then sent as if the button
    // were pressed.
    if (m_ticks == m_maxSeconds * 5)
        on_btnSend_clicked();
}

void AudioTimeLine::on_btnSend_clicked()
{
    qDebug() << "语音时长 = " << m_ticks / 5;
    m_tickTimer.stop();
    // Cleared before close(): the hide event calls dropRunningRecording, which would otherwise
    // discard the clip about to be sent.
    m_started = false;
    close();
    // The recorder may be busy with another bar's clip, which must keep running.
    if (IMAudio::instance()->recordingId() == m_ownId)
        IMAudio::instance()->stopRecord(true);
}

void AudioTimeLine::on_btnCancel_clicked()
{
    m_tickTimer.stop();
    m_started = false;
    close();
    if (IMAudio::instance()->recordingId() == m_ownId)
        IMAudio::instance()->stopRecord(false);
    // stopRecord(false) emits nothing, so the cancel is reported from here.
    emit signalRecentStopRecordForId(1, m_ownId, QString(), 0, QStringLiteral("stop"));
}

void AudioTimeLine::onRecorderError(quint64 recordId, int, const QString &msg, bool refused)
{
    // Connected bars all hear the shared recorder; a late queued error from this bar's previous
    // start is dropped here too.
    if (recordId != m_ownId)
        return;
    // When not refused, recording goes on in the nearest format: the bar stays open, yet the
    // message is passed on.
    if (refused) {
        m_tickTimer.stop();
        m_started = false;
        close();
    }
    emit signalRecentStopRecordForId(2, recordId, QString(), 0, msg);
}

void AudioTimeLine::onRecorderFile(quint64 recordId, const QString &file)
{
    if (recordId != m_ownId)
        return;
    // Whole seconds, rounded down: 37 ticks give 7.
    emit signalRecentStopRecordForId(0, recordId, file, m_ticks / 5, QStringLiteral("success"));
}

bool AudioTimeLine::ownsRunningRecording() const
{
    IMAudio *audio = IMAudio::instance();
    // The recorder keeps its recordingId after a stop, so isRecording is checked too.
    return m_started && audio->isRecording() && audio->recordingId() == m_ownId;
}

void AudioTimeLine::dropRunningRecording()
{
    if (!ownsRunningRecording())
        return;
    m_started = false;
    m_tickTimer.stop();
    IMAudio::instance()->stopRecord(false);
}

void AudioTimeLine::hideEvent(QHideEvent *event)
{
    dropRunningRecording();
    QFrame::hideEvent(event);
}

void AudioTimeLine::paintEvent(QPaintEvent *)
{
    const int w = width();
    const int h = height();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillRect(rect(), m_bk);
    // At width 543, 150 ticks paint int(271.5) = 271 pixels; 300 ticks, the one-minute limit, fill
    // the bar.
    painter.fillRect(QRect(0, 0, int(w * m_ticks / kMaxTicks), h), m_runBk);

    painter.setPen(Qt::NoPen);
    // Red on one tick in four: 200 ms out of every 800.
    painter.setBrush(m_ticks % 4 == 0 ? QColor(Qt::red) : m_dotBk);
    painter.drawEllipse(QPoint((h - 1) / 2, (h + 2) / 2), 5, 5);

    painter.setRenderHint(QPainter::Antialiasing, false);
    QPen edge(QColor(QStringLiteral("#DBDBDC")), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    painter.setPen(edge);
    painter.drawLine(0, h - 1, w - 1, h - 1);
}

QString AudioTimeLine::describeRecorderError(const QString &recorderText)
{
    // Keys must equal IMAudio's texts exactly; its nearest-format notice has no entry and passes
    // through as is.
    static const QHash<QString, QString> kWords = {
        {QStringLiteral("Record:Current is Recording"), QStringLiteral("正在录音，请先结束当前录音")},
        {QStringLiteral("Record:Current No Record Device"), QStringLiteral("没有找到录音设备")},
        {QStringLiteral("Record:Open File Failed"), QStringLiteral("无法保存录音文件")},
        {QStringLiteral("Record:Keep Recording Failed"), QStringLiteral("录音中断")},
    };
    return kWords.value(recorderText, recorderText);
}
