#pragma once
// The store's format error: besides the fixed message it names the offending input
// (a clock text, a change value, an order key or one of its characters).

#include "core/errors.h"

namespace orlun {

class SourcedFormatException : public FormatException {
public:
    SourcedFormatException(const QString& message, QString source)
        : FormatException(message), _source(std::move(source)) {}
    const QString& source() const noexcept { return _source; }

private:
    QString _source;
};

}  // namespace orlun
