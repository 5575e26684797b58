/*
 * Shows the open pairing and lyrics questions as a stack of boxes and sends the user's answers to
 * the sync base. refresh() is the centre: it derives plain Notice values from the base, compares
 * them with those on screen and rebuilds a column only when they differ. Pairing requests are
 * handled apart, because they hold a text field: their widgets are kept by device id and merely
 * shown, hidden and relabelled. Button handlers run later than the code that made them, so they
 * hold guarded pointers and their own copies of ids.
 */
#include "ui/sync/pairing_notices.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <algorithm>

#include "core/async.h"
#include "core/dual_text.h"
#include "sync/base/library_lyrics.h"
#include "sync/base/sync_base.h"
#include "sync/node/peer.h"
#include "sync/node/peer_book.h"
#include "sync/node/sync_node.h"
#include "sync/transfer/file_library.h"
#include "ui/sync/sync_frame.h"
#include "ui/sync/sync_helpers.h"
#include "widgets/desk_button.h"
#include "widgets/desk_text.h"
#include "widgets/or_palette.h"
#include "widgets/styled_label.h"
#include "widgets/text_style.h"

namespace orlun {

// A name of blanks only counts as no name. " Desk " gives "Desk", while "  " on platform "macos"
// gives "Mac"; an unlisted platform gets the general word for a device.
QString noticeDeviceName(const std::optional<QString>& name, const QString& platform) {
    const QString trimmed = name.value_or(QString()).trimmed();
    if (!trimmed.isEmpty()) return trimmed;
    if (platform == QLatin1String("windows")) return QStringLiteral("Windows");
    if (platform == QLatin1String("macos")) return QStringLiteral("Mac");
    if (platform == QLatin1String("android")) return QStringLiteral("Android");
    if (platform == QLatin1String("ios")) return QStringLiteral("iPhone");
    return dt(QStringLiteral("端末"), QStringLiteral("Device"));
}

QString confirmErrorText(PairingConfirmResult result) {
    switch (result) {
        // Success gives an empty text, which refresh() takes as the sign to hide the error line.
        case PairingConfirmResult::confirmed: return {};
        case PairingConfirmResult::wrong:
            return dt(QStringLiteral("コードが違います。もう一度入力してください（5 回まで）"), QStringLiteral("Wrong code. Try again (up to 5 times)"));
        case PairingConfirmResult::rejected:
            return dt(QStringLiteral("コードを何度も間違えたので、このペアリングを取り消しました"),
                      QStringLiteral("Too many wrong codes. This pairing was cancelled"));
        case PairingConfirmResult::notPending:
            return dt(QStringLiteral("有効期限が切れました。もう一度招待してください"), QStringLiteral("This pairing expired. Send a new invite"));
        case PairingConfirmResult::malformed:
            return dt(QStringLiteral("コードは 6 桁の数字で入力してください"), QStringLiteral("Enter the 6-digit code"));
    }
    return {};
}

// One button of a notice.
struct NoticeButton {
    QString label;
    bool primary = false;
    bool enabled = true;
    std::function<void()> onTap;
    // std::function values cannot be compared with each other, so onTap stays out and equality
    // rests on what the button shows.
    bool operator==(const NoticeButton& o) const {
        return label == o.label && primary == o.primary && enabled == o.enabled;
    }
};

// A notice box, or (title empty, boxed false) a plain line after the boxes.
struct PairingNotices::Notice {
    QString title;
    QStringList body;
    QString code;       // the large code of a live code box
    QString note;       // an extra line under the body
    bool noteWarn = false;
    bool boxed = true;
    std::vector<NoticeButton> buttons;
    // refresh() relies on this to decide whether to rebuild. Being defaulted, it covers any field
    // added later, provided that the field's type can be compared.
    bool operator==(const Notice&) const = default;
};

// A request box with its code field, kept for the notices' life.
struct PairingNotices::Request {
    // These pointers own nothing: the widgets belong to their Qt parents. box is the outer holder
    // from frameBox, so hiding it also removes the gap below the frame.
    QWidget* box = nullptr;
    QLabel* title = nullptr;
    QLineEdit* field = nullptr;
    QLabel* error = nullptr;
};

namespace {

// Returns the outer holder, whose bottom margin of 12 forms the gap to the next box, and gives the
// inner column through content. Callers put the holder in a layout but parent their labels and
// buttons to the frame, which they get from content->parentWidget().
QWidget* frameBox(QWidget* parent, QVBoxLayout** content) {
    const OrPalette& pal = OrPalette::of(parent);
    auto* holder = new QWidget(parent);
    auto* outer = new QVBoxLayout(holder);
    outer->setContentsMargins(0, 0, 0, 12);
    auto* box = new SyncFrame(pal.surface, pal.accent, 14, 1.5, holder);
    box->setObjectName(QStringLiteral("notice"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(6);
    outer->addWidget(box);
    *content = column;
    return holder;
}

TextStyle titleStyle() { return ds(13.5).withWeight(700); }
TextStyle bodyStyle() { return ds(12).withWeight(400); }

// Deleting a layout item does not delete its widget, so both are handled. The widget goes through
// deleteLater because a rebuild may be started from one of its own buttons, and it is hidden at
// once so that it does not linger on screen until then.
void clearColumn(QVBoxLayout* column) {
    while (QLayoutItem* item = column->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

}  // namespace

PairingNotices::PairingNotices(SyncBase& base, QWidget* parent) : QWidget(parent), _base(&base) {
    setObjectName(QStringLiteral("pairingNotices"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _lyricsColumn = new QVBoxLayout();
    _requestColumn = new QVBoxLayout();
    _restColumn = new QVBoxLayout();
    // Adding the three columns in this order fixes the order on screen: lyrics questions, pairing
    // requests, then the rest. titles() collects in the same order.
    for (QVBoxLayout* l : {_lyricsColumn, _requestColumn, _restColumn}) {
        l->setSpacing(0);
        column->addLayout(l);
    }
}

// Defaulted here rather than in the class, since _requests holds unique_ptrs to Request and that
// type is complete only in this file.
PairingNotices::~PairingNotices() = default;

// Gives the lyrics questions when lyrics is true and otherwise codes, cancel notes and new
// devices, in that order. It makes no widgets, so refresh() can compare the result with the last
// one cheaply. Before the base has started the list is empty and neither store nor node is read.
std::vector<PairingNotices::Notice> PairingNotices::noticesOf(SyncBase& base, bool lyrics) {
    std::vector<Notice> out;
    if (!base.stack().started) return out;
    QPointer<SyncBase> sync(&base);
    const std::vector<Peer> peers = base.stack().node().book().all();
    const PeerInfo info = peerInfoOf(base);
    // No value means that the id is not among the paired devices, which lets the caller look for a
    // name elsewhere.
    const auto pairedName = [&](const QString& id) -> std::optional<QString> {
        for (const Peer& p : peers) {
            if (p.deviceId == id) return peerName(peers, p, info);
        }
        return std::nullopt;
    };
    if (lyrics) {
        const std::vector<LyricsConfirmation>& questions = base.library().lyrics().questions();
        for (size_t i = 0; i < questions.size() && i < size_t(kLyricsShown); ++i) {
            // Copied, not referenced: the two handlers below carry the question along and may run
            // after the list has changed.
            const LyricsConfirmation q = questions[i];
            const QString title = base.bookkeeping().lyricsAskTitle(q);
            std::optional<QString> device;
            if (q.writer) device = pairedName(*q.writer);
            // The name is sought in steps: the writer's name among the paired devices, then the
            // name from lyricsAskDevice, and failing both the text speaks of another device.
            if (!device) device = base.bookkeeping().lyricsAskDevice(q);
            Notice n;
            n.title = dt(QStringLiteral("歌詞を置き換えますか"), QStringLiteral("Replace the lyrics?"));
            n.body.append(device ? dt(title + QStringLiteral(" の歌詞が ") + *device + QStringLiteral(" で変わりました。今の歌詞を置き換えますか？"),
                                      QStringLiteral("The lyrics of ") + title + QStringLiteral(" were changed on ") + *device +
                                          QStringLiteral(". Replace the current lyrics?"))
                                 : dt(title + QStringLiteral(" の歌詞がほかの端末で変わりました。今の歌詞を置き換えますか？"),
                                      QStringLiteral("The lyrics of ") + title +
                                          QStringLiteral(" were changed on another device. Replace the current lyrics?")));
            n.buttons.push_back({dt(QStringLiteral("今のままにする"), QStringLiteral("Keep current")), false, true,
                                 [sync, q] { if (sync) sync->bookkeeping().answerLyrics(q, false); }});
            n.buttons.push_back({dt(QStringLiteral("置き換える"), QStringLiteral("Replace")), true, true,
                                 [sync, q] { if (sync) sync->bookkeeping().answerLyrics(q, true); }});
            out.push_back(std::move(n));
        }
        if (questions.size() > size_t(kLyricsShown)) {
            // With a limit of 3, for example, 5 questions give three boxes and a line about 2 more
            // songs. The subtraction is done in int after the check above, so it is at least 1.
            const int more = int(questions.size()) - kLyricsShown;
            Notice line;
            line.boxed = false;
            line.body.append(dt(QStringLiteral("ほかに ") + QString::number(more) + QStringLiteral(" 曲の歌詞が答えを待っています"),
                                QStringLiteral("Lyrics for ") + enN(more, QStringLiteral("more song"), QStringLiteral("more songs")) +
                                    QStringLiteral(" are waiting for an answer")));
            out.push_back(std::move(line));
        }
        return out;
    }

    // Codes to show.
    for (const auto& [id, code] : base.pairing().readerCodes) {
        // The handlers need a copy of the id, since the map entry may be gone by the time one is
        // tapped.
        const QString peerId = id;
        Notice n;
        const auto cancel = [sync, peerId] { if (sync) startDetached(sync->pairing().cancelReaderCode(peerId)); };
        if (base.pairing().codeExpired(peerId)) {
            // A running retry takes precedence over an earlier failed one: the box then shows
            // "Connecting…" without the warning, and the retry button is disabled so that no
            // second attempt can be started from it.
            const bool retrying = base.pairing().codeRetrying().contains(peerId);
            n.title = dt(QStringLiteral("確認コードの期限が切れました"), QStringLiteral("The pairing code expired"));
            n.body.append(dt(QStringLiteral("もう一度同期してみてください。つながらなければ、もう一度 QR を読むか、取り消してください"),
                             QStringLiteral("Try syncing again. If it still fails, scan the QR code again or cancel")));
            if (retrying) {
                n.body.append(dt(QStringLiteral("つないでいます…"), QStringLiteral("Connecting…")));
            } else if (base.pairing().codeRetryFailed().contains(peerId)) {
                n.note = dt(QStringLiteral("つながりませんでした。もう一度 QR を読むか、取り消してください"),
                            QStringLiteral("Couldn't connect. Scan the QR code again or cancel"));
                n.noteWarn = true;
            }
            n.buttons.push_back({dt(QStringLiteral("取り消す"), QStringLiteral("Cancel")), false, true, cancel});
            // The id and pointer are passed to the inner coroutine as parameters, not captures.
            // The lambda object is a temporary that is destroyed while the coroutine may still be
            // suspended, and captures would die with it; parameters are kept in the coroutine's
            // own frame.
            n.buttons.push_back({dt(QStringLiteral("もう一度同期"), QStringLiteral("Sync again")), true, !retrying,
                                 [sync, peerId] { if (sync) startDetached([](QPointer<SyncBase> s, QString id) -> QCoro::Task<> {
                                     if (!s) co_return;
                                     auto retrying = s->pairing().retryAfterCodeExpired(id);
                                     co_await std::move(retrying);
                                 }(sync, peerId)); }});
        } else {
            n.title = dt(QStringLiteral("もう 1 台のパソコンの画面で、このコードを入力してください"), QStringLiteral("Enter this code on the other PC"));
            n.code = code;
            n.body.append(dt(QStringLiteral("入力されると、同期が始まります（10 分で切れます）"),
                             QStringLiteral("Syncing starts once it is entered (expires in 10 minutes)")));
            n.buttons.push_back({dt(QStringLiteral("やめる"), QStringLiteral("Cancel")), false, true, cancel});
        }
        out.push_back(std::move(n));
    }
    // Notes left after cancelling.
    for (const auto& [id, note] : base.pairing().cancelNotes()) {
        const QString peerId = id;
        const QString& name = note.second;
        Notice n;
        // The note's first part tells the kind and its second the device name. "unreached" means
        // the other side was not told; every other kind gets the text about a pairing left on that
        // device.
        if (note.first == QLatin1String("unreached")) {
            n.title = dt(name + QStringLiteral(" に、やめたことを伝えられませんでした"), QStringLiteral("Couldn't tell ") + name + QStringLiteral(" that you cancelled"));
            n.body.append(dt(name + QStringLiteral(" の画面のコードの入力の欄は、最長 10 分残ります。入力しないでください"),
                             QStringLiteral("The code entry on ") + name + QStringLiteral(" may stay for up to 10 minutes. Don't enter the code")));
        } else {
            n.title = dt(name + QStringLiteral(" にだけ、このパソコンとのペアリングが残っています"),
                         QStringLiteral("Only ") + name + QStringLiteral(" still has a pairing with this PC"));
            n.body.append(dt(name + QStringLiteral(" のペアリング済みの一覧から、このパソコンを解除してください"),
                             QStringLiteral("Remove this PC from the paired devices on ") + name));
        }
        n.buttons.push_back({dt(QStringLiteral("閉じる"), QStringLiteral("Close")), true, true,
                             [sync, peerId] { if (sync) sync->pairing().dismissCancelNote(peerId); }});
        out.push_back(std::move(n));
    }
    // Newly paired devices.
    for (const PairingEvent& event : base.pairing().pairedNotices()) {
        // Pending events get no box here; refresh() shows requests that await a code from
        // pendingPairings().
        if (event.pending) continue;
        const QString id = event.deviceId;
        Notice n;
        n.title = dt(QStringLiteral("新しい端末とペアリングしました: "), QStringLiteral("New device paired: ")) +
                  noticeDeviceName(event.name, event.platform);
        n.body.append(dt(QStringLiteral("心当たりがなければ「外す」を押してください"), QStringLiteral("If you don't recognise it, choose Remove")));
        // Two calls are needed: unpair ends the pairing, and dismissPaired clears this notice.
        n.buttons.push_back({dt(QStringLiteral("外す"), QStringLiteral("Remove")), false, true, [sync, id] {
                                 if (!sync) return;
                                 sync->pairing().unpair(id);
                                 sync->pairing().dismissPaired(id);
                             }});
        n.buttons.push_back({dt(QStringLiteral("閉じる"), QStringLiteral("Close")), true, true,
                             [sync, id] { if (sync) sync->pairing().dismissPaired(id); }});
        out.push_back(std::move(n));
    }
    return out;
}

// Throws away the column's widgets and makes new ones, so nothing typed or selected in them
// survives. That is why the requests with their code fields do not pass through here.
void PairingNotices::rebuild(QVBoxLayout* column, const std::vector<Notice>& notices) {
    clearColumn(column);
    const OrPalette& pal = OrPalette::of(this);
    for (const Notice& n : notices) {
        if (!n.boxed) {
            auto* holder = new QWidget(this);
            auto* outer = new QVBoxLayout(holder);
            outer->setContentsMargins(0, 0, 0, 12);
            outer->addWidget(styledLabel(n.body.join(QLatin1Char('\n')), bodyStyle(), pal.textDim, holder, true));
            column->addWidget(holder);
            continue;
        }
        QVBoxLayout* content = nullptr;
        QWidget* holder = frameBox(this, &content);
        // The frame, not the holder, must be the parent of the labels and buttons, as the content
        // layout is installed on it.
        QWidget* box = content->parentWidget();
        QLabel* title = styledLabel(n.title, titleStyle(), pal.text, box, true);
        title->setObjectName(QStringLiteral("noticeTitle"));
        content->addWidget(title);
        if (!n.code.isEmpty()) {
            QLabel* code = styledLabel(n.code, ds(26).withWeight(800), pal.accent, box);
            code->setObjectName(QStringLiteral("readerCode"));
            // Lets the user select and copy the code with the mouse.
            code->setTextInteractionFlags(Qt::TextSelectableByMouse);
            content->addWidget(code);
        }
        for (const QString& line : n.body) content->addWidget(styledLabel(line, bodyStyle(), pal.textDim, box, true));
        if (!n.note.isEmpty()) {
            content->addWidget(styledLabel(n.note, ds(12).withWeight(700), n.noteWarn ? pal.warn : pal.textDim, box, true));
        }
        if (!n.buttons.empty()) {
            auto* row = new QHBoxLayout();
            row->setSpacing(8);
            row->addStretch(1);
            for (const NoticeButton& b : n.buttons) {
                // A disabled button is also given an empty handler, so it has nothing to run even
                // apart from its enabled state.
                auto* button = new DeskButton(b.label, b.enabled ? b.onTap : std::function<void()>{}, {}, b.primary, true,
                                              std::nullopt, box);
                button->setEnabled(b.enabled);
                row->addWidget(button);
            }
            content->addLayout(row);
        }
        column->addWidget(holder);
    }
}

// Finds the device's box or makes it on first use. Later calls return the same widgets, which
// keeps a half-typed code and the cursor in place while refresh() runs again.
PairingNotices::Request& PairingNotices::requestFor(const Peer& peer) {
    auto it = _requests.find(peer.deviceId);
    if (it != _requests.end()) return *it->second;
    auto request = std::make_unique<Request>();
    const OrPalette& pal = OrPalette::of(this);
    QVBoxLayout* content = nullptr;
    request->box = frameBox(this, &content);
    request->box->setObjectName(QStringLiteral("pairRequest"));
    QWidget* box = content->parentWidget();
    request->title = styledLabel(QString(), titleStyle(), pal.text, box, true);
    request->title->setObjectName(QStringLiteral("noticeTitle"));
    content->addWidget(request->title);
    content->addWidget(styledLabel(dt(QStringLiteral("相手の画面に表示された 6 桁のコードを入力してください"),
                                      QStringLiteral("Enter the 6-digit code shown on that device")),
                                   bodyStyle(), pal.textDim, box, true));
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    request->field = new QLineEdit(box);
    request->field->setObjectName(QStringLiteral("codeField"));
    request->field->setFixedWidth(140);
    request->field->setMaxLength(kCodeMaxLength);
    request->field->setFont(ds(16).withWeight(700).font());
    QPalette fieldPalette = request->field->palette();
    fieldPalette.setColor(QPalette::Text, pal.text);
    request->field->setPalette(fieldPalette);
    const QString id = peer.deviceId;
    // Enter in the field and the Confirm button both lead to confirm() with the copied id; the
    // guarded pointer makes a late call do nothing once the notices are gone.
    QPointer<PairingNotices> self(this);
    connect(request->field, &QLineEdit::returnPressed, this, [self, id] { if (self) self->confirm(id); });
    row->addWidget(request->field);
    auto* ok = new DeskButton(dt(QStringLiteral("確認"), QStringLiteral("Confirm")), [self, id] { if (self) self->confirm(id); }, {},
                              true, true, std::nullopt, box);
    ok->setObjectName(QStringLiteral("confirmCode"));
    row->addWidget(ok);
    QPointer<SyncBase> sync = _base;
    auto* decline = new DeskButton(dt(QStringLiteral("断る"), QStringLiteral("Decline")), [sync, id] {
        if (sync) sync->pairing().rejectPairing(id);
    }, {}, false, true, std::nullopt, box);
    decline->setObjectName(QStringLiteral("declinePairing"));
    row->addWidget(decline);
    row->addStretch(1);
    content->addLayout(row);
    request->error = styledLabel(QString(), ds(12), pal.warn, box, true);
    request->error->setObjectName(QStringLiteral("codeError"));
    request->error->hide();
    content->addWidget(request->error);
    // The new box is in no layout yet. It stays hidden until refresh() has placed it and found its
    // device among the pending ones.
    request->box->hide();
    // Taken before the move. It stays valid afterwards because the map takes over the pointer
    // while the Request itself stays where it is on the heap.
    Request& out = *request;
    _requests[id] = std::move(request);
    return out;
}

// Without a box for the peer an empty code is sent, and the base's result decides the text. The
// result is stored even on success, so the empty text replaces an earlier "Wrong code", and
// refresh() then brings the line up to date.
void PairingNotices::confirm(const QString& peerId) {
    SyncBase* base = _base;
    if (!base) return;
    const auto it = _requests.find(peerId);
    const QString code = it != _requests.end() ? it->second->field->text() : QString();
    const PairingConfirmResult result = base->pairing().confirmPairing(peerId, code);
    _errors[peerId] = confirmErrorText(result);
    refresh();
}

// Brings all three columns up to date and can be called at any time, as unchanged parts are left
// alone. If the base is gone it returns at once and the widgets stay as they were.
void PairingNotices::refresh() {
    SyncBase* base = _base;
    if (!base) return;
    std::vector<Notice> lyrics = noticesOf(*base, true);
    // Comparing first avoids replacing buttons under the user's pointer when nothing visible has
    // changed.
    if (!_built || !(lyrics == _lyrics)) rebuild(_lyricsColumn, lyrics);
    _lyrics = std::move(lyrics);

    // Requests: kept by device id; only their title and error line follow.
    std::vector<Peer> pending = base->stack().started ? base->pairing().pendingPairings() : std::vector<Peer>{};
    std::vector<QString> order;
    for (const Peer& peer : pending) {
        // A reference into the kept request: for a known device this changes only its title, not
        // the field.
        Request& r = requestFor(peer);
        const QString en = noticeDeviceName(peer.pairedName, peer.platform);
        const std::optional<QString> synced = base->stack().node().displayNameOf(peer.deviceId);
        // The Japanese title prefers the node's display name and falls back to the name from the
        // pairing; the English one uses the latter directly. Both pass through noticeDeviceName,
        // so neither is left blank.
        const QString ja = noticeDeviceName(synced ? synced : peer.pairedName, peer.platform);
        r.title->setText(dt(ja + QStringLiteral(" がペアリングを求めています"), en + QStringLiteral(" wants to pair")));
        order.push_back(peer.deviceId);
    }
    // Only the layout items are deleted here, not the boxes, which are then added again in the new
    // order. With an unchanged order the layout is not touched at all.
    if (order != _requestOrder) {
        while (QLayoutItem* item = _requestColumn->takeAt(0)) delete item;
        for (const QString& id : order) _requestColumn->addWidget(_requests[id]->box);
        _requestOrder = order;
    }
    // This goes over every request made so far, not just the pending ones. Boxes whose device is
    // no longer pending are hidden rather than deleted, and would be used again if the same device
    // came back.
    for (auto& [id, r] : _requests) {
        const auto error = _errors.find(id);
        const QString text = error != _errors.end() ? error->second : QString();
        r->error->setText(text);
        r->error->setVisible(!text.isEmpty());
        r->box->setVisible(std::find(order.begin(), order.end(), id) != order.end());
    }

    std::vector<Notice> rest = noticesOf(*base, false);
    // Compared and rebuilt apart from the lyrics, so a new code does not disturb an open lyrics
    // question.
    if (!_built || !(rest == _rest)) rebuild(_restColumn, rest);
    _rest = std::move(rest);
    // Set at the end so that the first refresh() builds both columns whatever the comparison says;
    // afterwards the stored lists decide.
    _built = true;
}

// Null only when no box was ever made for the device; a hidden request still gives its field.
QLineEdit* PairingNotices::codeField(const QString& peerId) const {
    const auto it = _requests.find(peerId);
    return it == _requests.end() ? nullptr : it->second->field;
}

QString PairingNotices::codeError(const QString& peerId) const {
    const auto it = _requests.find(peerId);
    // isHidden() looks at the label's own flag, so an error is reported even while the window or
    // the box around it is not shown.
    if (it == _requests.end() || it->second->error->isHidden()) return {};
    return it->second->error->text();
}

QStringList PairingNotices::titles() const {
    QStringList out;
    const auto collect = [&out](const std::vector<Notice>& notices) {
        for (const Notice& n : notices) {
            // Plain lines, such as the count of further lyrics questions, have no title and are
            // left out.
            if (n.boxed) out.append(n.title);
        }
    };
    collect(_lyrics);
    // at() finds each id, because refresh() makes the request before it records the id in the
    // order, and requests are not removed here.
    for (const QString& id : _requestOrder) out.append(_requests.at(id)->title->text());
    collect(_rest);
    return out;
}

}  // namespace orlun
