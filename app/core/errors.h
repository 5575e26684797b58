#pragma once
// Exception types shared by every area. Each carries the user text it reports.

#include <QString>
#include <QVariant>
#include <stdexcept>

namespace orlun {

// Base of the user-facing failures: what() is the UTF-8 form of message().
class OrlunError : public std::runtime_error {
public:
    explicit OrlunError(const QString& message)
        : std::runtime_error(message.toStdString()), _message(message) {}
    const QString& message() const noexcept { return _message; }

private:
    QString _message;
};

// An operation refused in the present state.
class StateError : public OrlunError {
public:
    using OrlunError::OrlunError;
};

// Misuse: an argument outside what the operation accepts.
class ArgumentError : public OrlunError {
public:
    using OrlunError::OrlunError;
};

// Malformed data: a change, a clock text, a file's bytes.
class FormatException : public OrlunError {
public:
    using OrlunError::OrlunError;
};

// A platform channel answered with an error.
class PlatformError : public OrlunError {
public:
    PlatformError(QString code, const QString& message = {}, QVariant details = {})
        : OrlunError(message.isEmpty() ? code : message),
          _code(std::move(code)),
          _details(std::move(details)) {}
    const QString& code() const noexcept { return _code; }
    const QVariant& details() const noexcept { return _details; }

private:
    QString _code;
    QVariant _details;
};

// A platform channel has no handler for the method (or the handler is gone).
class NotImplementedError : public OrlunError {
public:
    NotImplementedError(const QString& channel, const QString& method)
        : OrlunError(QStringLiteral("No implementation found for method %1 on channel %2")
                         .arg(method, channel)) {}
};

}  // namespace orlun
