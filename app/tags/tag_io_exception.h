#pragma once
// A failure that the native tag library reported in its answer ("ok" false).

#include <QString>
#include <stdexcept>

namespace orlun {

class TagIoException : public std::runtime_error {
public:
    // `code` is the answer's "err" as text ("null" when it had none), `message` its "msg".
    TagIoException(QString code, QString message)
        : std::runtime_error(textOf(code, message).toStdString()),
          _code(std::move(code)),
          _message(std::move(message)) {}

    const QString& code() const noexcept { return _code; }
    const QString& message() const noexcept { return _message; }
    // "TagIoException(<code>)" or "TagIoException(<code>: <message>)".
    QString toString() const { return textOf(_code, _message); }

private:
    static QString textOf(const QString& code, const QString& message) {
        return message.isEmpty() ? QStringLiteral("TagIoException(%1)").arg(code)
                                 : QStringLiteral("TagIoException(%1: %2)").arg(code, message);
    }
    QString _code;
    QString _message;
};

}  // namespace orlun
