#pragma once
// A focus handle owned by a model: the field bound to it takes the keyboard focus when
// requestFocus() is called and reports its focus back. Thread: main thread.

#include <QObject>
#include <QString>

namespace orlun {

class FocusNode : public QObject {
    Q_OBJECT
public:
    explicit FocusNode(QString debugLabel, QObject* parent = nullptr)
        : QObject(parent), _label(std::move(debugLabel)) {}

    const QString& debugLabel() const noexcept { return _label; }
    bool hasFocus() const noexcept { return _hasFocus; }

    void requestFocus() { Q_EMIT focusRequested(); }
    void unfocus() { Q_EMIT unfocusRequested(); }
    // Called by the bound field.
    void setHasFocus(bool on) {
        if (on == _hasFocus) return;
        _hasFocus = on;
        Q_EMIT focusChanged(on);
    }

Q_SIGNALS:
    void focusRequested();
    void unfocusRequested();
    void focusChanged(bool hasFocus);

private:
    QString _label;
    bool _hasFocus = false;
};

}  // namespace orlun
