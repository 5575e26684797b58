#pragma once
// A view of a host texture: paints the texture's newest picture scaled to the
// view and repaints whenever the host says a new one is ready. Thread: main
// thread.

#include <QPointer>
#include <QWidget>

namespace orlun {

class TextureRegistry;

class TextureView : public QWidget {
    Q_OBJECT
public:
    TextureView(TextureRegistry* registry, qint64 textureId, QWidget* parent = nullptr);
    qint64 textureId() const noexcept { return _id; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<TextureRegistry> _registry;
    qint64 _id;
};

}  // namespace orlun
