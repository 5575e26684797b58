#pragma once
// An editable text shared between a model and the field that shows it: the field shows
// text() and writes edits back through setText(); every change emits textChanged().
// Thread: main thread.

#include <QObject>
#include <QString>

namespace orlun {

class TextController : public QObject {
    Q_OBJECT
public:
    explicit TextController(QObject* parent = nullptr) : QObject(parent) {}

    const QString& text() const noexcept { return _text; }
    void setText(const QString& text) {
        if (text == _text) return;
        _text = text;
        Q_EMIT textChanged(_text);
    }
    void clear() { setText(QString()); }

Q_SIGNALS:
    void textChanged(const QString& text);

private:
    QString _text;
};

}  // namespace orlun
