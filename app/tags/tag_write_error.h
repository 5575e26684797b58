#pragma once
// How a tag write failed. Every failure of a write ends in one of six classes; the song
// itself is unchanged in every case.

#include <QString>
#include <exception>
#include <stdexcept>

namespace orlun {

enum class TagWriteFailure { readOnly, inUse, notFound, unsupported, audioChanged, other };

// The message of the `other` failure of a write that ran out of disk space.
inline const QString kDiskFullMessage = QStringLiteral("disk full");

// "readOnly", "inUse", …
QString nameOf(TagWriteFailure failure);

class TagWriteError : public std::runtime_error {
public:
    TagWriteError(TagWriteFailure failure, QString message = {})
        : std::runtime_error(textOf(failure, message).toStdString()),
          _failure(failure),
          _message(std::move(message)) {}

    TagWriteFailure failure() const noexcept { return _failure; }
    const QString& message() const noexcept { return _message; }
    // "TagWriteError(<failure>)" or "TagWriteError(<failure>: <message>)".
    QString toString() const { return textOf(_failure, _message); }

private:
    static QString textOf(TagWriteFailure failure, const QString& message);
    TagWriteFailure _failure;
    QString _message;
};

// Classifies any error: a TagWriteError stays itself; file-system errors go by their OS
// error number (ENOENT → notFound; EPERM, EACCES, EROFS → readOnly; EBUSY, ETXTBSY →
// inUse; ENOSPC, EDQUOT → other with kDiskFullMessage; anything else → other); every
// other error is `other`. The message is the error's text. Thread: any. Does not throw.
TagWriteError asTagWriteError(std::exception_ptr error) noexcept;

}  // namespace orlun
