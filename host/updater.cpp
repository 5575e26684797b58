#include "updater.h"

#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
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
constexpr int checkEveryMs = 24 * 60 * 60 * 1000;
constexpr qint64 feedLimit = 64 * 1024;
constexpr int feedTimeoutMs = 15000;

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
    if (!_timer.isActive()) _timer.start(firstCheckMs);
}

void Updater::checkNow() { startDetached(runCheck(true)); }

std::optional<Updater::Feed> Updater::parseFeed(const QByteArray& bytes) {
    const auto json = jsonParse(bytes);
    if (!json || !json->is_object()) return std::nullopt;
    Feed feed;
    feed.version = jsonString(*json, "version");
    feed.page = QUrl(jsonString(*json, "url"), QUrl::StrictMode);
    if (QVersionNumber::fromString(feed.version).isNull() || !isWebPage(feed.page)) {
        return std::nullopt;
    }
    return feed;
}

Updater::Outcome Updater::judge(const Feed& feed, const QString& currentVersion) {
    const QVersionNumber newest = QVersionNumber::fromString(feed.version);
    const QVersionNumber current = QVersionNumber::fromString(currentVersion);
    if (newest > current) {
        return {Outcome::available,
                QStringLiteral("Orlun Player %1 is available (you have %2).")
                    .arg(feed.version, currentVersion.isEmpty() ? QStringLiteral("an older version")
                                                                : currentVersion),
                feed.page};
    }
    return {Outcome::upToDate, QStringLiteral("Orlun Player is up to date."), {}};
}

QCoro::Task<Updater::Outcome> Updater::check() {
    const QUrl url(feedUrl(), QUrl::StrictMode);
    if (!isWebPage(url)) {
        co_return Outcome{Outcome::failed,
                          QStringLiteral("No update feed is set, so updates cannot be checked."),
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
    if (!self) co_return Outcome{};
    const QByteArray body = reply->read(feedLimit + 1);
    const bool ok = reply->error() == QNetworkReply::NoError;
    reply->deleteLater();
    if (!ok) {
        co_return Outcome{Outcome::failed,
                          QStringLiteral("Updates cannot be checked now: %1").arg(reply->errorString()),
                          {}};
    }
    const auto feed = body.size() > feedLimit ? std::nullopt : parseFeed(body);
    if (!feed) {
        co_return Outcome{Outcome::failed,
                          QStringLiteral("The update feed could not be read."), {}};
    }
    co_return judge(*feed, QCoreApplication::applicationVersion());
}

QCoro::Task<> Updater::runCheck(bool userAsked) {
    if (_checking) co_return;
    _checking = true;
    QPointer<Updater> self(this);
    auto checking = check();
    const Outcome outcome = co_await std::move(checking);
    if (!self) co_return;
    _checking = false;
    Q_EMIT checked(outcome);
    if (userAsked || outcome.kind == Outcome::available) show(outcome);
}

void Updater::show(const Outcome& outcome) {
    auto* box = new QMessageBox(_window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(QStringLiteral("Software Update"));
    box->setText(outcome.text);
    box->setIcon(outcome.kind == Outcome::failed ? QMessageBox::Warning : QMessageBox::Information);
    if (outcome.kind == Outcome::available) {
        QPushButton* open = box->addButton(QStringLiteral("Open Download Page"), QMessageBox::AcceptRole);
        box->addButton(QStringLiteral("Later"), QMessageBox::RejectRole);
        const QUrl page = outcome.page;
        connect(open, &QPushButton::clicked, box, [page] { QDesktopServices::openUrl(page); });
    } else {
        box->addButton(QMessageBox::Ok);
    }
    box->open();
}

}  // namespace orlun
