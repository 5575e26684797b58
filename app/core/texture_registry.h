#pragma once
// Pictures the host hands to the App by id ("external textures"): the host registers a
// source that answers its newest picture, and says when a new one is ready; the App's view
// of a texture asks for the picture whenever it paints.
//
// Thread: registration on the main thread; copyFrame and markFrameAvailable from any
// thread (frameAvailable is always emitted on the main thread).

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QVariant>
#include <functional>

namespace orlun {

class TextureRegistry : public QObject {
    Q_OBJECT
public:
    // Answers the newest picture as a QVariant holding a QImage, or a null QVariant.
    // Called on the caller's thread; it must not touch QObjects of the main thread.
    using Source = std::function<QVariant()>;

    explicit TextureRegistry(QObject* parent = nullptr);

    // Answers the new texture's id (never negative, never reused).
    qint64 registerTexture(Source source);
    void unregisterTexture(qint64 id);
    bool isRegistered(qint64 id) const;

    // The newest picture of a texture (a QImage in the QVariant), or null.
    QVariant copyFrame(qint64 id) const;
    void markFrameAvailable(qint64 id);

Q_SIGNALS:
    void frameAvailable(qint64 id);
    void textureUnregistered(qint64 id);

private:
    mutable QMutex _mutex;
    QHash<qint64, Source> _sources;
    qint64 _next = 1;
};

}  // namespace orlun
