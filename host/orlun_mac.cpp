/*
 * Connects the App's channels to the desktop: window and system requests, file and media pickers,
 * service advertising, updates and the media player on D-Bus. install() registers one handler per
 * channel, and each call passes through forward() to a member coroutine, which answers with a
 * QVariant or throws NotImplementedError for a method it does not know. Now-playing data flows
 * from "mediaUpdate" into MprisService, and client commands flow back from its signals to the App
 * through the hub. _playing links the two directions, as it decides what a toggle means.
 */
#include "orlun_mac.h"

#include <QCoreApplication>
#include <QFile>
#include <QMainWindow>
#include <QStorageInfo>
#include <QSysInfo>

#include "bonjour_publisher.h"
#include "channel_args.h"
#include "core/channel_hub.h"
#include "core/errors.h"
#include "files_channel.h"
#include "keep_awake.h"
#include "login_item.h"
#include "media_channel.h"
#include "mpris_service.h"
#include "updater.h"

namespace orlun {

namespace {

using Member = QCoro::Task<QVariant> (OrlunMac::*)(QString, QVariant);

// Runs one handler of the bridge, or answers not implemented when the bridge is gone.
QCoro::Task<QVariant> forward(QPointer<OrlunMac> bridge, Member handler, QString channel,
                              QString method, QVariant argument) {
    // The hub's handler may be called after the bridge is destroyed, so the QPointer is tested
    // before the member call.
    if (!bridge) throw NotImplementedError(channel, method);
    auto task = ((*bridge).*handler)(std::move(method), std::move(argument));
    co_return co_await std::move(task);
}

QString unquote(QString value) {
    value = value.trimmed();
    // Only a matching pair is removed: "Den" in quotes gives Den, but a quote at one end stays.
    // The size test keeps a lone quote character from counting as both ends.
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
        value.back() == value.front()) {
        value = value.mid(1, value.size() - 2);
    }
    return value;
}

}  // namespace

OrlunMac::OrlunMac(ChannelHub& hub, QMainWindow* window, const QDBusConnection& bus,
                   Updater* updater, QObject* parent)
    : QObject(parent), _hub(&hub), _window(window), _service(std::make_unique<BonjourPublisher>()),
      _mpris(new MprisService(this)), _keepAwake(new KeepAwake(bus, this)), _updater(updater) {
    // The result is not needed: if the bus refuses, the service still keeps its state and
    // announce() sends nothing.
    _mpris->registerOn(bus);
    install();
    setupRemoteCommands();
}

OrlunMac::~OrlunMac() = default;

Updater* OrlunMac::updater() const { return _updater; }

void OrlunMac::install() {
    const struct {
        const char* channel;
        Member handler;
    } channels[] = {
        {"orlun/win", &OrlunMac::handleWin},         {FilesChannel::name, &OrlunMac::handleFiles},
        {MediaChannel::name, &OrlunMac::handleMedia}, {"orlun/bonjour", &OrlunMac::handleBonjour},
        {"orlun/update", &OrlunMac::handleUpdate},
    };
    QPointer<OrlunMac> self(this);
    for (const auto& c : channels) {
        const QString channel = QString::fromLatin1(c.channel);
        const Member handler = c.handler;
        // The handler and channel name are captured by value because the table is gone once
        // install() returns.
        _hub->setHostHandler(channel, this, [self, handler, channel](QString method, QVariant argument) {
            return forward(self, handler, channel, std::move(method), std::move(argument));
        });
    }
}

QCoro::Task<QVariant> OrlunMac::handleWin(QString method, QVariant argument) {
    const ChannelArgs args(argument);
    if (method == QLatin1String("mediaUpdate")) {
        updateNowPlaying(args.map());
        co_return true;
    }
    if (method == QLatin1String("keepAwake")) {
        // The reply waits until the setting task has ended, so an exception from it reaches the
        // caller instead of a true.
        auto setting = _keepAwake->set(args.boolOr(QStringLiteral("on"), false));
        co_await std::move(setting);
        co_return true;
    }
    if (method == QLatin1String("maxButtonRect")) co_return true;
    if (method == QLatin1String("getVolume")) co_return QVariant();
    if (method == QLatin1String("setVolume")) co_return false;
    if (method == QLatin1String("computerName")) {
        const QString name = computerName();
        // An empty name is answered as a null QVariant, so the App can tell "no name" from a text.
        co_return name.isEmpty() ? QVariant() : QVariant(name);
    }
    if (method == QLatin1String("bootVolumeName")) {
        const QString name = bootVolumeName();
        co_return name.isEmpty() ? QVariant() : QVariant(name);
    }
    if (method == QLatin1String("getStartAtLogin")) co_return LoginItem::enabled();
    if (method == QLatin1String("setStartAtLogin")) {
        const auto failure = LoginItem::setEnabled(args.boolOr(QStringLiteral("on"), false),
                                                   QCoreApplication::applicationFilePath());
        // The failure's content travels to the App as a PlatformError with the code "login"; true
        // is answered only without one.
        if (failure) throw PlatformError(QStringLiteral("login"), *failure);
        co_return true;
    }
    throw NotImplementedError(QStringLiteral("orlun/win"), method);
}

QCoro::Task<QVariant> OrlunMac::handleFiles(QString method, QVariant argument) {
    auto task = FilesChannel::handle(std::move(method), std::move(argument), _window);
    co_return co_await std::move(task);
}

QCoro::Task<QVariant> OrlunMac::handleMedia(QString method, QVariant argument) {
    auto task = MediaChannel::handle(std::move(method), std::move(argument), _window);
    co_return co_await std::move(task);
}

QCoro::Task<QVariant> OrlunMac::handleBonjour(QString method, QVariant argument) {
    const ChannelArgs args(argument);
    if (method == QLatin1String("advertise")) {
        // The previous service goes first, also when the new one is refused.
        _service->stop();
        const auto type = args.text(QStringLiteral("type"));
        const auto name = args.text(QStringLiteral("name"));
        const auto port = args.integer(QStringLiteral("port"));
        if (!type || !name || !port) co_return false;
        // Checked before the cast to quint16, which would wrap 70000 to 4464. A refusal here
        // leaves nothing advertised, as the old service has already stopped.
        if (*port < 1 || *port > 65535) co_return false;
        BonjourPublisher::Service service{*type, *name, quint16(*port), {}};
        const QVariantMap txt = args.textMap(QStringLiteral("txt")).value_or(QVariantMap());
        for (auto it = txt.begin(); it != txt.end(); ++it) {
            service.txt.append({it.key(), it.value().toString().toUtf8()});
        }
        co_return _service->publish(service);
    }
    if (method == QLatin1String("stop")) {
        _service->stop();
        co_return true;
    }
    throw NotImplementedError(QStringLiteral("orlun/bonjour"), method);
}

QCoro::Task<QVariant> OrlunMac::handleUpdate(QString method, QVariant argument) {
    // Without an updater every method, even an unknown one, gets a null QVariant rather than
    // NotImplementedError.
    if (!_updater) co_return QVariant();
    const ChannelArgs args(argument);
    if (method == QLatin1String("getAuto")) co_return _updater->automaticChecks();
    if (method == QLatin1String("setAuto")) {
        // The fallback for "on" is true here, unlike the false used for keepAwake and
        // setStartAtLogin.
        _updater->setAutomaticChecks(args.boolOr(QStringLiteral("on"), true));
        co_return true;
    }
    if (method == QLatin1String("checkNow")) {
        _updater->checkNow();
        co_return true;
    }
    // The update feed's address, a setting of the update layer (see Updater).
    if (method == QLatin1String("getFeed")) co_return _updater->feedUrl();
    if (method == QLatin1String("setFeed")) {
        const auto url = args.text(QStringLiteral("url"));
        if (!url) co_return false;
        _updater->setFeedUrl(url->trimmed());
        co_return true;
    }
    throw NotImplementedError(QStringLiteral("orlun/update"), method);
}

void OrlunMac::updateNowPlaying(const QVariantMap& map) {
    // Its destructor announces on every way out, including the early returns, so one update sends
    // at most one PropertiesChanged, after all setters have run.
    struct Announce {
        MprisService* mpris;
        ~Announce() { mpris->announce(); }
    } announce{_mpris};
    if (map.isEmpty()) {
        _playing = false;
        _mpris->clear();
        return;
    }
    const ChannelArgs args(map);
    _playing = args.boolOr(QStringLiteral("playing"), false);
    if (!args.boolOr(QStringLiteral("hasMedia"), false)) {
        _mpris->clear();
        return;
    }
    // setTrack() gives out a new track id, so calling it on every update would make the ids
    // clients hold go stale while the same song plays.
    if (args.boolOr(QStringLiteral("trackChanged"), false)) {
        _mpris->setTrack(args.textOr(QStringLiteral("title")), args.textOr(QStringLiteral("artist")),
                         args.textOr(QStringLiteral("album")), args.textOr(QStringLiteral("artPath")));
    }
    _mpris->setStatus(_playing ? QStringLiteral("Playing") : QStringLiteral("Paused"));
    // Position and length (ms) for the desktop's progress display, measured from now.
    const std::optional<qint64> position = args.integer(QStringLiteral("position"));
    // With position 61000 and duration 180000 the service holds 61,000,000 and 180,000,000
    // microseconds. A missing duration becomes 0, an unknown length; a missing position leaves the
    // earlier timing in place.
    if (position) _mpris->setTiming(*position, args.integer(QStringLiteral("duration")).value_or(0));
    // Must follow setTiming(), because seeked() sends the position the service computes at that
    // moment.
    if (position && args.boolOr(QStringLiteral("seeked"), false)) _mpris->seeked();
}

void OrlunMac::setupRemoteCommands() {
    connect(_mpris, &MprisService::commandReceived, this, [this](const QString& command) {
        // The App is never sent "toggle": it becomes "pause" or "play" from the last reported
        // state. The other commands pass through by name.
        if (command == QLatin1String("toggle")) {
            button(_playing ? QStringLiteral("pause") : QStringLiteral("play"));
        } else {
            button(command);
        }
    });
    // A seek from a client goes to the App ("onMediaSeek", the position in ms); the App's
    // next "mediaUpdate" with "seeked" announces where it went.
    connect(_mpris, &MprisService::seekRequested, this, [this](qint64 positionMs) {
        if (_hub) _hub->sendToApp(QStringLiteral("orlun/win"), QStringLiteral("onMediaSeek"), qlonglong(positionMs));
    });
    connect(_mpris, &MprisService::raiseRequested, this, &OrlunMac::raiseWindow);
}

void OrlunMac::raiseWindow() {
    if (!_window) return;
    // show() would leave a minimized window minimized, so that case needs showNormal(). The window
    // has to be visible before it is raised and activated.
    if (_window->isMinimized()) {
        _window->showNormal();
    } else {
        _window->show();
    }
    _window->raise();
    _window->activateWindow();
}

void OrlunMac::button(const QString& name) {
    if (_hub) _hub->sendToApp(QStringLiteral("orlun/win"), QStringLiteral("onMediaButton"), name);
}

QString OrlunMac::computerName() {
    QFile info(QStringLiteral("/etc/machine-info"));
    if (info.open(QIODevice::ReadOnly)) {
        // At most 64 KiB is read, which bounds the work on an oversized file.
        const QList<QByteArray> lines = info.read(64 * 1024).split('\n');
        for (const QByteArray& line : lines) {
            if (line.startsWith("PRETTY_HOSTNAME=")) {
                // 16 is the length of "PRETTY_HOSTNAME=". An empty value does not end the search;
                // if no line gives a name, the machine's host name is used.
                const QString pretty = unquote(QString::fromUtf8(line.mid(16)));
                if (!pretty.isEmpty()) return pretty;
            }
        }
    }
    return QSysInfo::machineHostName();
}

// The root file system's label, which may be empty; handleWin() then answers null.
QString OrlunMac::bootVolumeName() { return QStorageInfo::root().name(); }

}  // namespace orlun
