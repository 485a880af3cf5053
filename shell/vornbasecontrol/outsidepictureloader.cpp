#include "outsidepictureloader.h"

#include "threadpool/threadpool.h"

namespace {

QPair<QString, QPair<int, int>> keyOf(const QString &path, const QSize &bound)
{
    return {path, {bound.width(), bound.height()}};
}

} // namespace

// What a worker reports through: it lives in the loader's thread, the
// worker emits its signal, and Qt queues the call to the loader (and drops
// it when the loader is gone). Workers and the loader share it, so it
// outlives the last read on its way; it is deleted in its own thread.
class OutsidePictureLoader::Relay : public QObject
{
    Q_OBJECT

signals:
    void read(const QString &path, const QSize &bound, const OutsidePicture::Picture &picture);
};

OutsidePictureLoader::OutsidePictureLoader(QObject *parent)
    : QObject(parent)
    , m_relay(new Relay, [](Relay *relay) { relay->deleteLater(); })
{
    static const int registered = qRegisterMetaType<OutsidePicture::Picture>("OutsidePicture::Picture");
    Q_UNUSED(registered)
    connect(m_relay.get(), &Relay::read, this, &OutsidePictureLoader::arrived, Qt::QueuedConnection);
}

OutsidePictureLoader::~OutsidePictureLoader()
{
    m_relay->disconnect(this);
}

std::optional<OutsidePicture::Picture> OutsidePictureLoader::request(const QString &path, const QSize &bound)
{
    ThreadPool *pool = ThreadPool::GetInstance();
    if (!pool->IsRunning())
        return OutsidePicture::read(path, bound);
    const auto key = keyOf(path, bound);
    if (m_pending.contains(key))
        return std::nullopt;
    m_pending.insert(key, true);
    std::shared_ptr<Relay> relay = m_relay;
    pool->AddTask(Task{[relay, path, bound] { emit relay->read(path, bound, OutsidePicture::read(path, bound)); }});
    return std::nullopt;
}

void OutsidePictureLoader::arrived(const QString &path, const QSize &bound, const OutsidePicture::Picture &picture)
{
    if (m_pending.remove(keyOf(path, bound)) == 0)
        return;
    emit pictureRead(path, bound, picture);
}

#include "outsidepictureloader.moc"
