/*
 * Builds the sync failures and their texts. textForm supplies both what() and toString, so the two
 * read alike, and UpdateRequiredException fixes its reason and derives its message from the compat
 * value.
 */
#include "sync/transport/sync_exception.h"

namespace orlun {

namespace {

QString textForm(const QString& reason, const std::optional<QString>& message) {
    QString text = QStringLiteral("SyncException(") + reason;
    if (message) text += QStringLiteral(": ") + *message;
    return text + QLatin1Char(')');
}

}  // namespace

// The base is initialised first, so textForm reads reason and message before they are moved into
// the members.
SyncException::SyncException(QString reason, std::optional<QString> message, std::optional<Json> body)
    : std::runtime_error(textForm(reason, message).toStdString()),
      _reason(std::move(reason)),
      _message(std::move(message)),
      _body(std::move(body)) {}

QString SyncException::toString() const { return textForm(_reason, _message); }

// Any value but updateSelf, even unknown, gets the text about the peer.
UpdateRequiredException::UpdateRequiredException(SyncCompat compat, std::optional<QString> platform,
                                                 std::optional<QString> name)
    : SyncException(QStringLiteral("update_required"),
                    compat == SyncCompat::updateSelf ? QStringLiteral("この端末を更新する")
                                                     : QStringLiteral("相手を更新する")),
      _compat(compat),
      _platform(std::move(platform)),
      _name(std::move(name)) {}

QString syncStopReason(SyncStop stop) {
    return stop == SyncStop::pause ? QStringLiteral("paused") : QStringLiteral("cancelled");
}

}  // namespace orlun
