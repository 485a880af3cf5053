#pragma once

#include "outsidepicture.h"
#include "vornbasecontrol_global.h"

#include <QHash>
#include <QObject>
#include <QPair>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>

// Reads pictures from outside (OutsidePicture::read, with its limits) on
// the process's worker pool, so that walking and decoding a file a peer
// sent never holds the GUI thread, whatever its structure: a slow picture
// holds at most the worker that reads it. Each result comes back by a
// queued signal on the loader's thread; what a worker reads for a loader
// that is gone is dropped. A worker that takes a batch of the pool's tasks
// reads them in turn.
//
// The thread the loader lives in (the GUI thread): every method and the
// signal.
class VORNBASECONTROL_EXPORT OutsidePictureLoader : public QObject
{
    Q_OBJECT

public:
    explicit OutsidePictureLoader(QObject *parent = nullptr);
    // Reads still on their way report nothing.
    ~OutsidePictureLoader() override;

    // Asks for the picture at path within bound. When the pool has no
    // workers (a part of the program run on its own, before the main window
    // starts them or after the quit has stopped them) it is read at once
    // and returned; otherwise nothing is returned and pictureRead follows,
    // once for a path and bound however often they are asked while on their
    // way.
    std::optional<OutsidePicture::Picture> request(const QString &path, const QSize &bound);
    // Reads asked for whose results have not come yet.
    int pendingCount() const { return m_pending.size(); }

signals:
    void pictureRead(const QString &path, const QSize &bound, const OutsidePicture::Picture &picture);

private:
    class Relay;
    void arrived(const QString &path, const QSize &bound, const OutsidePicture::Picture &picture);

    std::shared_ptr<Relay> m_relay;
    QHash<QPair<QString, QPair<int, int>>, bool> m_pending;
};
