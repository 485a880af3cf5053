#pragma once

// The shared voice recorder and converter of the chat. It records the
// default microphone as headerless PCM (8000 Hz, mono, signed 16-bit
// little-endian) and converts voice files with the ffmpeg command-line
// program: recorded PCM to AMR for sending, AMR and PCM to WAV for playing.
//
// Its working folders are below the logged-in user's folder, not the
// program folder, which is read-only once installed:
//   <user>/imaudio/hh.pcm   the recording in progress
//   <user>/media/N.pcm      kept recordings, N = seconds since the epoch
//
// GUI thread only. The conversions block the calling thread until the
// converter ends or is killed at conversionLimitMs().

#include "vornim_global.h"

#include <QAudioFormat>
#include <QSaveFile>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QIODevice;

struct AudioSwitchingInfo
{
    int code = 0;
    QString msg;
    QString file;
};

// Where recordings come from. The default one wraps Qt Multimedia's default
// input device; tests install their own, as build machines have no microphone.
class VORNIM_EXPORT AudioInputSeam
{
public:
    virtual ~AudioInputSeam() = default;
    virtual int inputDeviceCount() const = 0;
    virtual bool hasDefaultInput() const = 0;
    virtual bool isFormatSupported(const QAudioFormat &format) const = 0;
    virtual QAudioFormat nearestFormat(const QAudioFormat &format) const = 0;
    // Starts writing samples into sink; the returned capture is a child of
    // parent and ends with stopCapture. nullptr when it could not start.
    virtual QObject *startCapture(const QAudioFormat &format, QIODevice *sink, QObject *parent) = 0;
    virtual void stopCapture(QObject *capture) = 0;
};

class VORNIM_EXPORT IMAudio : public QObject
{
    Q_OBJECT

public:
    using Callback = std::function<void(const AudioSwitchingInfo &)>;

    static constexpr int kConversionLimitMs = 30000;
    static constexpr int kSampleRate = 8000;

    static IMAudio *instance();

    void init();

    // recordId tags what this recording yields (kept file or refused start),
    // so that a clip reaches only the bar that began it.
    void startRecord(quint64 recordId = 0);
    void stopRecord(bool save);

    // Each calls callback exactly once before it returns; an empty callback
    // converts nothing.
    void pcm2Amr(const QString &file, Callback callback);
    void pcm2Wav(const QString &file, Callback callback);
    void amr2Wav(const QString &file, Callback callback);

    bool isRecording() const { return m_recording; }
    quint64 recordingId() const { return m_recordingId; }
    QString recordFilePath() const { return m_recordPath; }
    QString audioDir() const;
    QString mediaDir() const;
    static QAudioFormat recordFormat();

    AudioInputSeam *inputSeam() const { return m_input.get(); }
    // Seams: the input device, the converter program (empty: the one in the
    // program folder's "imaudio", else ffmpeg on the PATH) and the limit.
    void setInputSeam(std::unique_ptr<AudioInputSeam> input);
    void setConverterPath(const QString &path) { m_converterOverride = path; }
    QString converterPath() const;
    void setConversionLimitMs(int ms) { m_limitMs = ms; }
    int conversionLimitMs() const { return m_limitMs; }

signals:
    void errerString(int type, QString msg);
    void recentStopRecordFile(QString file);
    // The same events with the record id they belong to. refused is true
    // when the start did not begin a recording.
    void errerStringForId(quint64 recordId, int type, QString msg, bool refused);
    void recentStopRecordFileForId(quint64 recordId, QString file);

private:
    IMAudio();
    ~IMAudio() override;

    void reportStart(quint64 recordId, int type, const QString &msg, bool refused);
    void convert(const QString &input, const QString &suffix, const QStringList &leading, const Callback &callback);
    int runConverter(const QStringList &arguments);
    QString keepRecording();

    QString m_recordPath;
    // Written beside the recording's file and put in its place only when
    // every captured byte reached the disk.
    QSaveFile m_recordFile;
    bool m_recording = false;
    quint64 m_recordingId = 0;
    QObject *m_capture = nullptr;
    std::unique_ptr<AudioInputSeam> m_input;
    QString m_converterOverride;
    int m_limitMs = kConversionLimitMs;
};
