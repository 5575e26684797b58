/*
 * Turns whatever exception a tag write met into a TagWriteError with one of six failure classes.
 * asTagWriteError rethrows the stored exception to learn its type, and classOf and classOfErrno
 * then sort system errors by number.
 */
#include "tags/tag_write_error.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace orlun {

QString nameOf(TagWriteFailure failure) {
    switch (failure) {
    case TagWriteFailure::readOnly: return QStringLiteral("readOnly");
    case TagWriteFailure::inUse: return QStringLiteral("inUse");
    case TagWriteFailure::notFound: return QStringLiteral("notFound");
    case TagWriteFailure::unsupported: return QStringLiteral("unsupported");
    case TagWriteFailure::audioChanged: return QStringLiteral("audioChanged");
    case TagWriteFailure::other: return QStringLiteral("other");
    }
    return {};
}

QString TagWriteError::textOf(TagWriteFailure failure, const QString& message) {
    // Both arguments are filled in by one call, so a "%1" inside the message stays as it is.
    return message.isEmpty()
               ? QStringLiteral("TagWriteError(%1)").arg(nameOf(failure))
               : QStringLiteral("TagWriteError(%1: %2)").arg(nameOf(failure), message);
}

namespace {

TagWriteFailure classOfErrno(int err) {
    switch (err) {
    case ENOENT:
        return TagWriteFailure::notFound;
    case EPERM:
    case EACCES:
    case EROFS:
        return TagWriteFailure::readOnly;
    case EBUSY:
    case ETXTBSY:
        return TagWriteFailure::inUse;
    default:
        return TagWriteFailure::other;
    }
}

TagWriteFailure classOf(const std::error_code& code) {
    // In these two categories the value is already an errno: a filesystem_error carrying EROFS
    // becomes readOnly.
    if (code.category() == std::generic_category() || code.category() == std::system_category())
        return classOfErrno(code.value());
    // Another category: compare through its portable meaning.
    return classOfErrno(code.default_error_condition().value());
}

}  // namespace

TagWriteError asTagWriteError(std::exception_ptr error) noexcept {
    try {
        try {
            // rethrow_exception must not be given a null pointer; a null error becomes a plain
            // `other`.
            if (error) std::rethrow_exception(error);
            return TagWriteError(TagWriteFailure::other);
        } catch (const TagWriteError& e) {
            return e;
        } catch (const std::system_error& e) {  // filesystem_error is one
            // Checked before classOf, which would also answer `other` but with the system's text
            // in place of the fixed message.
            const int err = e.code().default_error_condition().value();
            if (err == ENOSPC || err == EDQUOT)
                return TagWriteError(TagWriteFailure::other, kDiskFullMessage);
            // This handler must stay above the std::exception one, which would also catch system
            // errors and lose their number.
            return TagWriteError(classOf(e.code()), QString::fromLocal8Bit(e.what()));
        } catch (const std::exception& e) {
            return TagWriteError(TagWriteFailure::other, QString::fromUtf8(e.what()));
        } catch (...) {
            return TagWriteError(TagWriteFailure::other);
        }
    } catch (...) {
        // Building the messages above can itself throw, for instance when memory runs out, and an
        // exception leaving a noexcept function would end the process.
        return TagWriteError(TagWriteFailure::other);
    }
}

}  // namespace orlun
