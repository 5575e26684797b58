/*
 * Connects the App's channels to the desktop in both directions. install() registers one handler
 * per channel with the hub; a call passes through forward() to the matching handle method, which
 * picks the work by method name. The other way, signals from the MPRIS object become messages to
 * the App through the hub. The playing flag links the two sides: media updates set it, and the
 * toggle command reads it.
 */
#include "host_bridge.h"

#include <QCoreApplication>
#include <QFile>
#include <QMainWindow>
#include <QStorageInfo>
#include <QSysInfo>

#include "bonjour_publisher.h"
#include "channel_args.h"
#include "core/channel_hub.h"
#include "core/contracts/bonjour_channel.h"
#include "core/contracts/files_channel.h"
#include "core/contracts/media_channel.h"
#include "core/contracts/update_channel.h"
#include "core/contracts/win_channel.h"
#include "core/errors.h"
#include "files_channel.h"
#include "keep_awake.h"
#include "login_item.h"
#include "media_channel.h"
#include "mpris_service.h"
#include "updater.h"

namespace orlun {

namespace {

using Member = QCoro::Task<QVariant> (HostBridge::*)(QString, QVariant);

// Runs one handler of the bridge, or answers not implemented when the bridge is gone.
QCoro::Task<QVariant> forward(QPointer<HostBridge> bridge, Member handler, QString channel,
                              QString method, QVariant argument) {
    // Throwing inside a coroutine stores the exception in the task, so the caller meets it when
    // awaiting, not when calling. The parameters are taken by value so that they live in the
    // coroutine's frame while it is suspended.
    if (!bridge) throw NotImplementedError(channel, method);
    auto task = ((*bridge).*handler)(std::move(method), std::move(argument));
    co_return co_await std::move(task);
}

// Removes one pair of matching quotes after trimming: "Den" becomes Den, while "Den' stays as it
// is. The size test keeps a lone quote character from counting as both ends of a pair. Backslash
// escapes are left untouched.
QString unquote(QString value) {
    value = value.trimmed();
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
        value.back() == value.front()) {
        value = value.mid(1, value.size() - 2);
    }
    return value;
}

}  // namespace

// The updater may be null; handleUpdate() then answers null to its calls.
HostBridge::HostBridge(ChannelHub& hub, QMainWindow* window, const QDBusConnection& bus,
                   Updater* updater, QObject* parent)
    : QObject(parent), _hub(&hub), _window(window), _service(std::make_unique<BonjourPublisher>()),
      _mpris(new MprisService(this)), _keepAwake(new KeepAwake(bus, this)), _updater(updater) {
    _mpris->registerOn(bus);
    install();
    setupRemoteCommands();
}

HostBridge::~HostBridge() = default;

Updater* HostBridge::updater() const { return _updater; }

void HostBridge::install() {
    const struct {
        QLatin1StringView channel;
        Member handler;
    } channels[] = {
        {win_channel::name, &HostBridge::handleWin},         {files_channel::name, &HostBridge::handleFiles},
        {media_channel::name, &HostBridge::handleMedia}, {bonjour_channel::name, &HostBridge::handleBonjour},
        {update_channel::name, &HostBridge::handleUpdate},
    };
    // The lambdas hold a guarded pointer, so a call made after the bridge is destroyed reaches the
    // test in forward() and not a dangling object.
    QPointer<HostBridge> self(this);
    for (const auto& c : channels) {
        // The table is gone once install() returns, so each lambda captures copies of its entry,
        // with the channel name as an owned QString.
        const QString channel = c.channel;
        const Member handler = c.handler;
        _hub->setHostHandler(channel, this, [self, handler, channel](QString method, QVariant argument) {
            return forward(self, handler, channel, std::move(method), std::move(argument));
        });
    }
}

QCoro::Task<QVariant> HostBridge::handleWin(QString method, QVariant argument) {
    const ChannelArgs args(argument);
    if (method == win_channel::method::mediaUpdate) {
        updateNowPlaying(args.map());
        co_return true;
    }
    if (method == win_channel::method::mediaVolume) {
        bool ok = false;
        const double volume = argument.toDouble(&ok);
        if (!ok) co_return false;
        _mpris->setVolume(volume);
        _mpris->announce();
        co_return true;
    }
    if (method == win_channel::method::keepAwake) {
        // A missing flag counts as off. The answer is sent only after the setting's task has
        // finished.
        auto setting = _keepAwake->set(args.boolOr(win_channel::key::on, false));
        co_await std::move(setting);
        co_return true;
    }
    // This method and the two volume methods below have no effect here and give fixed answers.
    // Listing them keeps their callers from getting the not implemented error.
    if (method == win_channel::method::maxButtonRect) co_return true;
    if (method == win_channel::method::getVolume) co_return QVariant();
    if (method == win_channel::method::setVolume) co_return false;
    if (method == win_channel::method::computerName) {
        const QString name = computerName();
        // An empty name is sent as null, so the App never receives an empty text as a name; the
        // volume name below follows the same rule.
        co_return name.isEmpty() ? QVariant() : QVariant(name);
    }
    if (method == win_channel::method::bootVolumeName) {
        const QString name = bootVolumeName();
        co_return name.isEmpty() ? QVariant() : QVariant(name);
    }
    if (method == win_channel::method::getStartAtLogin) co_return LoginItem::enabled();
    if (method == win_channel::method::setStartAtLogin) {
        const auto failure = LoginItem::setEnabled(args.boolOr(win_channel::key::on, false),
                                                   QCoreApplication::applicationFilePath());
        // The optional holds a value only on failure, and its content travels to the caller in the
        // error.
        if (failure) throw PlatformError(QStringLiteral("login"), *failure);
        co_return true;
    }
    throw NotImplementedError(win_channel::name, method);
}

QCoro::Task<QVariant> HostBridge::handleFiles(QString method, QVariant argument) {
    auto task = FilesChannel::handle(std::move(method), std::move(argument), _window);
    co_return co_await std::move(task);
}

QCoro::Task<QVariant> HostBridge::handleMedia(QString method, QVariant argument) {
    auto task = MediaChannel::handle(std::move(method), std::move(argument), _window);
    co_return co_await std::move(task);
}

QCoro::Task<QVariant> HostBridge::handleBonjour(QString method, QVariant argument) {
    const ChannelArgs args(argument);
    if (method == bonjour_channel::method::advertise) {
        // The previous service goes first, also when the new one is refused.
        _service->stop();
        const auto type = args.text(bonjour_channel::key::type);
        const auto name = args.text(bonjour_channel::key::name);
        const auto port = args.integer(bonjour_channel::key::port);
        // By now the old service is already withdrawn, so a refused call leaves nothing published.
        if (!type || !name || !port) co_return false;
        // Tested on the 64-bit value before it is narrowed: 65616 cast to quint16 would become
        // port 80.
        if (*port < 1 || *port > 65535) co_return false;
        BonjourPublisher::Service service{*type, *name, quint16(*port), {}};
        // A single value that is not text makes textMap() answer nullopt, and the service is then
        // published with no TXT entries at all.
        const QVariantMap txt = args.textMap(bonjour_channel::key::txt).value_or(QVariantMap());
        for (auto it = txt.begin(); it != txt.end(); ++it) {
            service.txt.append({it.key(), it.value().toString().toUtf8()});
        }
        co_return _service->publish(service);
    }
    if (method == bonjour_channel::method::stop) {
        _service->stop();
        // Answers true also when no service was published.
        co_return true;
    }
    throw NotImplementedError(bonjour_channel::name, method);
}

QCoro::Task<QVariant> HostBridge::handleUpdate(QString method, QVariant argument) {
    // Comes before the method is looked at, so without an updater even an unknown method answers
    // null and does not throw.
    if (!_updater) co_return QVariant();
    const ChannelArgs args(argument);
    if (method == update_channel::method::getAuto) co_return _updater->automaticChecks();
    if (method == update_channel::method::setAuto) {
        // A missing flag counts as on here, unlike the keep-awake and login flags.
        _updater->setAutomaticChecks(args.boolOr(update_channel::key::on, true));
        co_return true;
    }
    if (method == update_channel::method::checkNow) {
        _updater->checkNow();
        co_return true;
    }
    // The update feed's address, a setting of the update layer (see Updater).
    if (method == update_channel::method::getFeed) co_return _updater->feedUrl();
    if (method == update_channel::method::setFeed) {
        const auto url = args.text(update_channel::key::url);
        // Only a missing or non-text value is refused; an empty text is passed on to the updater.
        if (!url) co_return false;
        _updater->setFeedUrl(url->trimmed());
        co_return true;
    }
    throw NotImplementedError(update_channel::name, method);
}

void HostBridge::updateNowPlaying(const QVariantMap& map) {
    // The destructor announces on each way out, so the early returns below also publish the
    // cleared state. On the full path it runs last, after the setters and seeked().
    struct Announce {
        MprisService* mpris;
        ~Announce() { mpris->announce(); }
    } announce{_mpris};
    // An argument that is not a map also arrives as an empty one and clears the display. Resetting
    // the flag makes the next toggle send play.
    if (map.isEmpty()) {
        _playing = false;
        _mpris->clear();
        return;
    }
    const ChannelArgs args(map);
    // Stored before the media test, so toggle follows the App's flag even when there is no media
    // to show.
    _playing = args.boolOr(win_channel::key::playing, false);
    if (!args.boolOr(win_channel::key::hasMedia, false)) {
        _mpris->clear();
        return;
    }
    // Without this flag the title, artist, album and art are left as they were. With it, a field
    // missing from the map becomes empty.
    if (args.boolOr(win_channel::key::trackChanged, false)) {
        _mpris->setTrack(args.textOr(win_channel::key::title), args.textOr(win_channel::key::artist),
                         args.textOr(win_channel::key::album), args.textOr(win_channel::key::artPath));
    }
    _mpris->setStatus(_playing ? QStringLiteral("Playing") : QStringLiteral("Paused"));
    // Position and length (ms) for the desktop's progress display, measured from now.
    const std::optional<qint64> position = args.integer(win_channel::key::position);
    // A missing position leaves the timing unchanged, while a missing duration is passed as 0.
    if (position) _mpris->setTiming(*position, args.integer(win_channel::key::duration).value_or(0));
    // Needs a position and comes after setTiming(), so that the new position is in place before
    // the jump is signalled.
    if (position && args.boolOr(win_channel::key::seeked, false)) _mpris->seeked();
}

void HostBridge::setupRemoteCommands() {
    connect(_mpris, &MprisService::commandReceived, this, [this](const QString& command) {
        // The App is sent play or pause, never toggle, so the choice is made from the state it
        // last reported: while playing, toggle sends pause. The flag does not change here; it
        // waits for the App's next update.
        if (command == QLatin1String("toggle")) {
            button(_playing ? win_channel::button::pause : win_channel::button::play);
        } else {
            button(command);
        }
    });
    // A seek from a client goes to the App ("onMediaSeek", the position in ms); the App's
    // next "mediaUpdate" with "seeked" announces where it went.
    connect(_mpris, &MprisService::seekRequested, this, [this](qint64 positionMs) {
        if (_hub) _hub->sendToApp(win_channel::name, win_channel::app::onMediaSeek, qlonglong(positionMs));
    });
    // A volume from a client goes to the App ("onMediaVolume"); the App's "mediaVolume"
    // announces the volume it took.
    connect(_mpris, &MprisService::volumeRequested, this, [this](double volume) {
        if (_hub) _hub->sendToApp(win_channel::name, win_channel::app::onMediaVolume, volume);
    });
    connect(_mpris, &MprisService::raiseRequested, this, &HostBridge::raiseWindow);
}

void HostBridge::raiseWindow() {
    if (!_window) return;
    // show() would leave a minimized window minimized, so that case needs showNormal(). For other
    // windows show() keeps a maximized state.
    if (_window->isMinimized()) {
        _window->showNormal();
    } else {
        _window->show();
    }
    _window->raise();
    _window->activateWindow();
}

void HostBridge::button(const QString& name) {
    if (_hub) _hub->sendToApp(win_channel::name, win_channel::app::onMediaButton, name);
}

QString HostBridge::computerName() {
    QFile info(QStringLiteral("/etc/machine-info"));
    if (info.open(QIODevice::ReadOnly)) {
        // The read stops at 64 KiB, so an oversized file cannot hold up the call.
        const QList<QByteArray> lines = info.read(64 * 1024).split('\n');
        for (const QByteArray& line : lines) {
            if (line.startsWith("PRETTY_HOSTNAME=")) {
                // The key with its equals sign is 16 bytes long, so mid(16) starts at the value.
                // PRETTY_HOSTNAME="Den" gives Den; an empty value is passed over, and without a
                // later match the system's host name is used.
                const QString pretty = unquote(QString::fromUtf8(line.mid(16)));
                if (!pretty.isEmpty()) return pretty;
            }
        }
    }
    return QSysInfo::machineHostName();
}

// This is the root file system's label, which can be empty; handleWin() then answers null.
QString HostBridge::bootVolumeName() { return QStorageInfo::root().name(); }

}  // namespace orlun
