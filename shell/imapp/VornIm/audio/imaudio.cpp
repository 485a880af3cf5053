#include "audio/imaudio.h"

#include "privatefiles.h"
#include "vornuserdatamgr.h"

#include <QAudioDeviceInfo>
#include <QAudioInput>
#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace {

constexpr int kMaxKeepAttempts = 1000;

class QtAudioInputSeam : public AudioInputSeam
{
public:
    int inputDeviceCount() const override { return QAudioDeviceInfo::availableDevices(QAudio::AudioInput).size(); }
    bool hasDefaultInput() const override { return !QAudioDeviceInfo::defaultInputDevice().isNull(); }
    bool isFormatSupported(const QAudioFormat &format) const override
    {
        return QAudioDeviceInfo::defaultInputDevice().isFormatSupported(format);
    }
    QAudioFormat nearestFormat(const QAudioFormat &format) const override
    {
        return QAudioDeviceInfo::defaultInputDevice().nearestFormat(format);
    }
    QObject *startCapture(const QAudioFormat &format, QIODevice *sink, QObject *parent) override
    {
        auto *input = new QAudioInput(QAudioDeviceInfo::defaultInputDevice(), format, parent);
        input->start(sink);
        return input;
    }
    void stopCapture(QObject *capture) override
    {
        if (auto *input = qobject_cast<QAudioInput *>(capture))
            input->stop();
    }
};

// A raw recording carries no header: the converter is told the layout it was recorded in.
QStringList pcmInputArgs()
{
    return {QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("-ar"), QString::number(IMAudio::kSampleRate),
            QStringLiteral("-ac"), QStringLiteral("1")};
}

// The copy is there whole or not at all.
bool copyWhole(const QString &from, const QString &to, QString *reason)
{
    constexpr qint64 kChunkBytes = 64 * 1024;
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly)) {
        *reason = source.errorString();
        return false;
    }
    QSaveFile target(to);
    if (!target.open(QIODevice::WriteOnly)) {
        *reason = target.errorString();
        return false;
    }
    while (!source.atEnd()) {
        const QByteArray chunk = source.read(kChunkBytes);
        if (chunk.isEmpty() && source.error() != QFileDevice::NoError) {
            *reason = source.errorString();
            target.cancelWriting();
            target.commit();
            return false;
        }
        // A failed write is remembered by the file and refused at the commit.
        target.write(chunk);
    }
    return PrivateFiles::commitWhole(target, reason);
}

QString userFolder(const QString &name)
{
    return VornUserDataMgr::getInstance()->getCurrUserDir() + QLatin1Char('/') + name;
}

} // namespace

IMAudio *IMAudio::instance()
{
    static IMAudio audio;
    return &audio;
}

IMAudio::IMAudio()
    : m_input(std::make_unique<QtAudioInputSeam>())
{
    init();
}

IMAudio::~IMAudio()
{
    if (m_capture)
        m_input->stopCapture(m_capture);
}

QString IMAudio::audioDir() const
{
    return userFolder(QStringLiteral("imaudio"));
}

QString IMAudio::mediaDir() const
{
    return userFolder(QStringLiteral("media"));
}

void IMAudio::init()
{
    // The user may have changed since the last bar was built.
    if (m_recording)
        return;
    m_recordPath = audioDir() + QStringLiteral("/hh.pcm");
    PrivateFiles::makeFolder(audioDir());
}

QAudioFormat IMAudio::recordFormat()
{
    QAudioFormat format;
    format.setSampleRate(kSampleRate);
    format.setChannelCount(1);
    format.setSampleSize(16);
    format.setCodec(QStringLiteral("audio/pcm"));
    format.setByteOrder(QAudioFormat::LittleEndian);
    format.setSampleType(QAudioFormat::SignedInt);
    return format;
}

void IMAudio::setInputSeam(std::unique_ptr<AudioInputSeam> input)
{
    if (m_recording)
        stopRecord(false);
    m_input = input ? std::move(input) : std::make_unique<QtAudioInputSeam>();
}

QString IMAudio::converterPath() const
{
    if (!m_converterOverride.isEmpty())
        return m_converterOverride;
    const QString shipped = QCoreApplication::applicationDirPath() + QStringLiteral("/imaudio/ffmpeg");
    if (QFileInfo(shipped).isExecutable())
        return shipped;
    return QStringLiteral("ffmpeg");
}

void IMAudio::reportStart(quint64 recordId, int type, const QString &msg, bool refused)
{
    qWarning() << "IMAudio::startRecord" << msg;
    emit errerString(type, msg);
    emit errerStringForId(recordId, type, msg, refused);
}

void IMAudio::startRecord(quint64 recordId)
{
    if (m_recording) {
        reportStart(recordId, 0, QStringLiteral("Record:Current is Recording"), true);
        return;
    }
    if (!m_input->hasDefaultInput()) {
        reportStart(recordId, 1, QStringLiteral("Record:Current No Record Device"), true);
        return;
    }

    init();
    m_recordFile.setFileName(m_recordPath);
    if (!m_recordFile.open(QIODevice::WriteOnly)) {
        reportStart(recordId, 1, QStringLiteral("Record:Open File Failed"), true);
        return;
    }
    m_recording = true;
    m_recordingId = recordId;

    QAudioFormat format = recordFormat();
    if (!m_input->isFormatSupported(format)) {
        reportStart(recordId, 1, QStringLiteral("Default format not supported, trying to use the nearest."), false);
        format = m_input->nearestFormat(format);
    }
    m_capture = m_input->startCapture(format, &m_recordFile, this);
}

void IMAudio::stopRecord(bool save)
{
    if (!m_recording)
        return;
    m_recording = false;
    if (m_capture) {
        m_input->stopCapture(m_capture);
        delete m_capture;
        m_capture = nullptr;
    }
    PrivateFiles::makeFolder(mediaDir());
    if (!save) {
        m_recordFile.cancelWriting();
        m_recordFile.commit(); // ends the cancelled write: the temporary goes
        return;
    }

    // A recording cut by a full disk is not sent as if it were whole.
    QString reason;
    const bool recorded = PrivateFiles::commitWhole(m_recordFile, &reason);
    if (!recorded)
        qWarning().noquote() << "IMAudio::stopRecord: the recording could not be written (" + reason + ")";
    const QString kept = recorded ? keepRecording() : QString();
    if (kept.isEmpty()) {
        reportStart(m_recordingId, 2, QStringLiteral("Record:Keep Recording Failed"), true);
        return;
    }
    emit recentStopRecordFile(kept);
    emit recentStopRecordFileForId(m_recordingId, kept);
}

// Two clips kept within one second must not collide: the second becomes
// "N-1.pcm", and so on.
QString IMAudio::keepRecording()
{
    const QString stem = mediaDir() + QLatin1Char('/') + QString::number(QDateTime::currentSecsSinceEpoch());
    for (int attempt = 0; attempt < kMaxKeepAttempts; ++attempt) {
        const QString name = attempt == 0 ? stem + QStringLiteral(".pcm")
                                          : stem + QLatin1Char('-') + QString::number(attempt) + QStringLiteral(".pcm");
        if (QFileInfo::exists(name))
            continue;
        QString reason;
        if (copyWhole(m_recordPath, name, &reason))
            return QFileInfo(name).absoluteFilePath();
        qWarning().noquote() << "IMAudio::stopRecord copy failed" << name << "(" + reason + ")";
        return QString();
    }
    return QString();
}

namespace {

// True when `path` names the file of `input`, by name or through links.
bool sameFile(const QString &path, const QFileInfo &input)
{
    const QFileInfo candidate(path);
    if (candidate.absoluteFilePath() == input.absoluteFilePath())
        return true;
    const QString target = candidate.canonicalFilePath();
    return !target.isEmpty() && target == input.canonicalFilePath();
}

} // namespace

void IMAudio::pcm2Amr(const QString &file, Callback callback)
{
    convert(file, QStringLiteral(".amr"), pcmInputArgs(), callback);
}

void IMAudio::pcm2Wav(const QString &file, Callback callback)
{
    convert(file.isEmpty() ? m_recordPath : file, QStringLiteral(".wav"), pcmInputArgs(), callback);
}

void IMAudio::amr2Wav(const QString &file, Callback callback)
{
    // The format is named rather than guessed: a received file's name and
    // first bytes are the sender's choice.
    convert(file, QStringLiteral("wav.wav"), {QStringLiteral("-f"), QStringLiteral("amr")}, callback);
}

void IMAudio::convert(const QString &input, const QString &suffix, const QStringList &leading,
                      const Callback &callback)
{
    if (!callback)
        return;
    const QFileInfo in(input);
    if (input.isEmpty() || !in.exists()) {
        callback({-1, QStringLiteral("file not exist!"), QString()});
        return;
    }
    // Only the last suffix goes: "a.b.pcm" must never become (and replace)
    // "a.amr". A name that already ends in the output's suffix ("clip.pcm.wav"
    // through pcm2Wav) would come out as the input itself, which the next step
    // deletes: such an output keeps the whole input name before its suffix.
    QString output = in.path() + QLatin1Char('/') + in.completeBaseName() + suffix;
    if (sameFile(output, in))
        output = in.path() + QLatin1Char('/') + in.fileName() + suffix;
    if (sameFile(output, in)) {
        callback({-1, QStringLiteral("exist file remove failed"), QString()});
        return;
    }
    const QFileInfo out(output);
    if (out.exists() || out.isSymLink()) {
        if (out.isDir() || !QFile::remove(output)) {
            callback({-1, QStringLiteral("exist file remove failed"), QString()});
            return;
        }
    }

    const int code = runConverter(leading + QStringList{QStringLiteral("-i"), input, output});
    if (code == 0) {
        callback({0, QStringLiteral("successful"), output});
    } else {
        callback({code, QStringLiteral("process error"), QString()});
    }
}

// 0 or the converter's exit code; -2 when it cannot start; -1 when it
// crashed or had to be killed at the limit.
int IMAudio::runConverter(const QStringList &arguments)
{
    QProcess process;
    // No terminal answers here: a prompt (such as ffmpeg's "overwrite?")
    // must see end of input at once instead of waiting for ever.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(converterPath(), arguments, QIODevice::ReadOnly);
    if (!process.waitForStarted(m_limitMs)) {
        qWarning() << "IMAudio converter did not start:" << converterPath() << process.errorString();
        return -2;
    }
    process.closeWriteChannel();
    if (!process.waitForFinished(m_limitMs)) {
        qWarning() << "IMAudio converter killed after" << m_limitMs << "ms";
        process.kill();
        process.waitForFinished(-1);
        return -1;
    }
    if (process.exitStatus() != QProcess::NormalExit)
        return -1;
    if (process.exitCode() != 0)
        qWarning() << "IMAudio converter failed:" << process.readAllStandardError().right(400);
    return process.exitCode();
}
