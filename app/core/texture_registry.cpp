/*
 * Keeps picture sources by id in one hash that a mutex guards, because frames may be copied and
 * announced from other threads. The lock covers only the table: sources run and signals go out
 * after it is released.
 */
#include "texture_registry.h"

#include <QMutexLocker>

namespace orlun {

TextureRegistry::TextureRegistry(QObject* parent) : QObject(parent) {}

qint64 TextureRegistry::registerTexture(Source source) {
    QMutexLocker locker(&_mutex);
    const qint64 id = _next++;
    _sources.insert(id, std::move(source));
    return id;
}

void TextureRegistry::unregisterTexture(qint64 id) {
    {
        QMutexLocker locker(&_mutex);
        if (!_sources.remove(id)) return;
    }
    Q_EMIT textureUnregistered(id);
}

bool TextureRegistry::isRegistered(qint64 id) const {
    QMutexLocker locker(&_mutex);
    return _sources.contains(id);
}

QVariant TextureRegistry::copyFrame(qint64 id) const {
    // The source is copied out and called unlocked: the mutex is not recursive, so a source
    // calling back into the registry would deadlock.
    Source source;
    {
        QMutexLocker locker(&_mutex);
        auto it = _sources.constFind(id);
        if (it == _sources.constEnd()) return {};
        source = *it;
    }
    return source ? source() : QVariant();
}

void TextureRegistry::markFrameAvailable(qint64 id) {
    QMetaObject::invokeMethod(
        this,
        [this, id] {
            // Checked again on the registry's own thread, because the id may have been
            // unregistered while the call was queued.
            if (isRegistered(id)) Q_EMIT frameAvailable(id);
        },
        Qt::QueuedConnection);
}

}  // namespace orlun
