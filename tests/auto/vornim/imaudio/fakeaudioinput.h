#pragma once

// A microphone for machines without one: tests decide whether there is a
// device and which formats it takes, and feed the samples themselves.

#include "audio/imaudio.h"

#include <QIODevice>
#include <QPointer>

class FakeAudioInput : public AudioInputSeam
{
public:
    int devices = 1;
    bool supported = true;
    QAudioFormat nearest;
    QAudioFormat startedWith;
    int starts = 0;
    int stops = 0;
    QPointer<QIODevice> sink;

    int inputDeviceCount() const override { return devices; }
    bool hasDefaultInput() const override { return devices > 0; }
    bool isFormatSupported(const QAudioFormat &) const override { return supported; }
    QAudioFormat nearestFormat(const QAudioFormat &) const override { return nearest; }
    QObject *startCapture(const QAudioFormat &format, QIODevice *device, QObject *parent) override
    {
        ++starts;
        startedWith = format;
        sink = device;
        return new QObject(parent);
    }
    void stopCapture(QObject *) override
    {
        ++stops;
        sink.clear();
    }
    // Samples "captured" now; false when no capture runs.
    bool feed(const QByteArray &bytes) { return sink && sink->write(bytes) == bytes.size(); }
};

// Installs a fresh fake on the shared recorder and returns it (owned there).
inline FakeAudioInput *installFakeInput()
{
    auto fake = std::make_unique<FakeAudioInput>();
    FakeAudioInput *raw = fake.get();
    IMAudio::instance()->setInputSeam(std::move(fake));
    return raw;
}
