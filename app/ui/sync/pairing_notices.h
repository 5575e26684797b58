#pragma once
// The notices at the head of the sync screen's device column: lyrics from other devices
// that would replace this computer's, incoming pairing requests waiting for their 6-digit
// code, codes this computer shows while another computer waits, notes left after a
// cancelled pairing, and newly paired devices. The request boxes and their code fields are
// kept by device id for the life of the notices, so a refresh never touches what the user
// is typing; the other boxes are rebuilt only when their texts change. Thread: main thread.

#include <QPointer>
#include <QWidget>
#include <map>
#include <optional>

#include "sync/node/sync_pairing.h"

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace orlun {

class SyncBase;

// A device's name in the notices: the name trimmed, else a word for its platform.
QString noticeDeviceName(const std::optional<QString>& name, const QString& platform);
// The line under a code field after a confirmation; empty when confirmed.
QString confirmErrorText(PairingConfirmResult result);

class PairingNotices : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLyricsShown = 3;
    static constexpr int kCodeMaxLength = 7;

    explicit PairingNotices(SyncBase& base, QWidget* parent = nullptr);
    ~PairingNotices() override;

    void refresh();
    // Confirms the request of `peerId` with its field's text.
    void confirm(const QString& peerId);

    // The code field of a request, or null before the request was shown.
    QLineEdit* codeField(const QString& peerId) const;
    // The error line under a request's field (empty: none).
    QString codeError(const QString& peerId) const;
    // The titles of the notices shown, top to bottom.
    QStringList titles() const;

private:
    struct Request;
    struct Notice;
    Request& requestFor(const Peer& peer);
    std::vector<Notice> noticesOf(SyncBase& base, bool lyrics);
    void rebuild(QVBoxLayout* column, const std::vector<Notice>& notices);

    QPointer<SyncBase> _base;
    QVBoxLayout* _lyricsColumn;
    QVBoxLayout* _requestColumn;
    QVBoxLayout* _restColumn;
    std::map<QString, std::unique_ptr<Request>> _requests;
    std::map<QString, QString> _errors;
    std::vector<Notice> _lyrics;
    std::vector<Notice> _rest;
    std::vector<QString> _requestOrder;
    bool _built = false;
};

}  // namespace orlun
