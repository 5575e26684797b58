/*
 * Fetches a small JSON feed, compares its version with the running one and tells the user in a
 * message box. Checks come from a timer, while the stored setting is on, or from checkNow(); both
 * pass through runCheck(), which lets one run at a time, awaits check() and emits the outcome. The
 * pref store holds the setting and the feed address, and a bound menu item mirrors the setting.
 * Network waits suspend a coroutine, so the code after them first tests whether the Updater still
 * exists.
 */
#include "updater.h"

#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QLocale>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>
#include <QStandardPaths>
#include <QVersionNumber>

#include <qcoro/qcoronetworkreply.h>

#include "core/async.h"
#include "core/json.h"
#include "core/pref_store.h"

namespace orlun {

namespace {
const QString autoKey = QStringLiteral("autoCheck");
const QString feedKey = QStringLiteral("feedUrl");
constexpr int firstCheckMs = 60 * 1000;
// 86,400,000 ms, which fits the int that QTimer takes.
constexpr int checkEveryMs = 24 * 60 * 60 * 1000;
constexpr qint64 feedLimit = 64 * 1024;
constexpr int feedTimeoutMs = 15000;

// Messages follow the desktop's first preferred language: Japanese for "ja…", else English.
QString tr2(const char* ja, const char* en) {
    const QStringList langs = QLocale::system().uiLanguages();
    return !langs.isEmpty() && langs.first().startsWith(QLatin1String("ja")) ? QString::fromUtf8(ja)
                                                                               : QString::fromUtf8(en);
}

// Applied to both the feed address and the download page, so openUrl() gets no file: link from a
// feed.
bool isWebPage(const QUrl& url) {
    return url.isValid() && !url.host().isEmpty() &&
           (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}
}  // namespace

Updater::Updater(QWidget* window, std::unique_ptr<PrefStore> store, QObject* parent)
    : QObject(parent), _window(window), _store(std::move(store)),
      _network(new QNetworkAccessManager(this)) {
    if (!_store) {
        _store = std::make_unique<FilePrefStore>(
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
            QStringLiteral("/orlun-player/updates.json"));
    }
    // Single shot, because the first wait is one minute and later ones a day; the handler starts
    // the next wait itself.
    _timer.setSingleShot(true);
    connect(&_timer, &QTimer::timeout, this, [this] {
        startDetached(runCheck(false));
        if (automaticChecks()) _timer.start(checkEveryMs);
    });
    schedule();
}

Updater::~Updater() = default;

bool Updater::automaticChecks() const { return _store->getBool(autoKey).value_or(false); }

void Updater::setAutomaticChecks(bool on) {
    const bool was = automaticChecks();
    // Stored before the item is set: the item's toggled handler then finds the values equal and
    // does not call back here.
    _store->setBool(autoKey, on);
    if (_autoItem) _autoItem->setChecked(on);
    if (was != on) {
        schedule();
        Q_EMIT automaticChecksChanged(on);
    }
}

QString Updater::feedUrl() const { return _store->getString(feedKey).value_or(QString()); }
void Updater::setFeedUrl(const QString& url) { _store->setString(feedKey, url); }

void Updater::bindAutoItem(QAction* item) {
    _autoItem = item;
    if (!item) return;
    item->setCheckable(true);
    // Set before connecting, so showing the stored value does not count as a change by the user.
    item->setChecked(automaticChecks());
    connect(item, &QAction::toggled, this, [this](bool on) {
        if (on != automaticChecks()) setAutomaticChecks(on);
    });
}

void Updater::schedule() {
    if (!automaticChecks()) {
        _timer.stop();
        return;
    }
    // A countdown already running is kept; switching off and on again starts over at one minute.
    if (!_timer.isActive()) _timer.start(firstCheckMs);
}

void Updater::checkNow() { startDetached(runCheck(true)); }

std::optional<Updater::Feed> Updater::parseFeed(const QByteArray& bytes) {
    const auto json = jsonParse(bytes);
    if (!json || !json->is_object()) return std::nullopt;
    Feed feed;
    feed.version = jsonString(*json, "version");
    feed.page = QUrl(jsonString(*json, "url"), QUrl::StrictMode);
    // fromString() reads the leading numbers: "1.4.0-beta" counts as 1.4.0, while "beta" is null
    // and rejects the feed.
    if (QVersionNumber::fromString(feed.version).isNull() || !isWebPage(feed.page)) {
        return std::nullopt;
    }
    return feed;
}

Updater::Outcome Updater::judge(const Feed& feed, const QString& currentVersion) {
    const QVersionNumber newest = QVersionNumber::fromString(feed.version);
    const QVersionNumber current = QVersionNumber::fromString(currentVersion);
    // Compared number by number, so 1.10.0 is newer than 1.9.0. An empty current version is null
    // and sorts below, which is why it needs a wording of its own.
    if (newest > current) {
        const QString have = currentVersion.isEmpty() ? tr2("以前の版", "an older version") : currentVersion;
        // The two-argument arg() fills both places in one go, so a "%2" inside the feed's version
        // is not replaced.
        return {Outcome::available,
                tr2("Orlun Player %1 が出ています（お使いの版は %2）。", "Orlun Player %1 is available (you have %2).")
                    .arg(feed.version, have),
                feed.page};
    }
    return {Outcome::upToDate, tr2("Orlun Player は最新の版です。", "Orlun Player is up to date."), {}};
}

QCoro::Task<Updater::Outcome> Updater::check() {
    const QUrl url(feedUrl(), QUrl::StrictMode);
    if (!isWebPage(url)) {
        co_return Outcome{Outcome::failed,
                          tr2("更新情報のアドレスが設定されていないため、新しい版を確認できません。設定で入力してください。",
                              "No update feed is set, so updates cannot be checked. Enter its address in Settings."),
                          {}};
    }
    QNetworkRequest request(url);
    request.setTransferTimeout(feedTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    QPointer<Updater> self(this);
    QNetworkReply* reply = _network->get(request);
    reply->setReadBufferSize(feedLimit + 1);
    co_await qCoro(reply).waitForFinished();
    // The reply belongs to _network and so to this object; with the Updater gone neither can be
    // used.
    if (!self) co_return Outcome{};
    // One byte more than the limit is asked for, so a body of 65536 bytes passes and one of 65537
    // is known to be too long.
    const QByteArray body = reply->read(feedLimit + 1);
    const bool ok = reply->error() == QNetworkReply::NoError;
    // Deletion waits for the event loop, so errorString() below can still be read.
    reply->deleteLater();
    if (!ok) {
        co_return Outcome{Outcome::failed,
                          tr2("今は新しい版を確認できません: %1", "Updates cannot be checked now: %1")
                              .arg(reply->errorString()),
                          {}};
    }
    const auto feed = body.size() > feedLimit ? std::nullopt : parseFeed(body);
    if (!feed) {
        co_return Outcome{Outcome::failed,
                          tr2("更新情報を読み取れませんでした。", "The update feed could not be read."), {}};
    }
    co_return judge(*feed, QCoreApplication::applicationVersion());
}

QCoro::Task<> Updater::runCheck(bool userAsked) {
    // A call during a running check ends here without an outcome of its own.
    if (_checking) co_return;
    _checking = true;
    QPointer<Updater> self(this);
    auto checking = check();
    const Outcome outcome = co_await std::move(checking);
    if (!self) co_return;
    // Cleared before the signal, so a slot may start a new check.
    _checking = false;
    Q_EMIT checked(outcome);
    // A timed check opens no box when it fails or finds nothing newer.
    if (userAsked || outcome.kind == Outcome::available) show(outcome);
}

void Updater::show(const Outcome& outcome) {
    auto* box = new QMessageBox(_window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(tr2("ソフトウェア・アップデート", "Software Update"));
    // The feed's version text comes from outside: plain text only.
    box->setTextFormat(Qt::PlainText);
    box->setText(outcome.text);
    box->setIcon(outcome.kind == Outcome::failed ? QMessageBox::Warning : QMessageBox::Information);
    if (outcome.kind == Outcome::available) {
        QPushButton* open = box->addButton(tr2("ダウンロードページを開く", "Open Download Page"), QMessageBox::AcceptRole);
        box->addButton(tr2("あとで", "Later"), QMessageBox::RejectRole);
        // Copied because `outcome` belongs to the caller and is gone by the time the button is
        // clicked.
        const QUrl page = outcome.page;
        connect(open, &QPushButton::clicked, box, [page] { QDesktopServices::openUrl(page); });
    } else {
        box->addButton(QMessageBox::Ok);
    }
    // open() returns at once, and the box deletes itself on closing.
    box->open();
}

}  // namespace orlun
