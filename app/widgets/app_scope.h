#pragma once
// The long-lived services handed to the user interface. The composition root creates one
// AppServices and publishes it with an AppScope on the root widget; the root view publishes
// the desktop-only objects with a DeskScope. Views look a scope up once (usually in their
// constructor) and then follow the services by their changed() signals: the objects are
// created once, so a scope never asks its views to rebuild. Thread: main thread.

#include <QObject>
#include <functional>
#include <optional>

class QWidget;

namespace orlun {

class MediaLibrary;
class Player;
class AppSettings;
class PlaylistStore;
class LyricsService;
class AudioEngine;
class PipController;  // the mini view's controller (now-playing views)
class PlaylistRowActions;  // the side menu's playlist rows (playlist screens)

struct AppServices {
    MediaLibrary* library = nullptr;
    Player* player = nullptr;
    AppSettings* settings = nullptr;
    PlaylistStore* playlists = nullptr;
    LyricsService* lyrics = nullptr;
    // The player's engine (the record player's scratch voice) and the recorded sample rate
    // of a song by id (none when unknown).
    AudioEngine* engine = nullptr;
    std::function<std::optional<int>(qint64 songId)> sampleRateOf;
    PipController* pip = nullptr;
    PlaylistRowActions* playlistRows = nullptr;
};

class AppScope : public QObject {
    Q_OBJECT
public:
    // Publishes `services` (which must outlive the scope) for `root`'s subtree.
    AppScope(QWidget* root, AppServices* services);
    AppServices* services() const noexcept { return _services; }

    // The services of the nearest AppScope above `widget`; there must be one (asserted;
    // throws std::logic_error in release builds).
    static AppServices& of(const QWidget* widget);
    // True when `previous` carried another bundle.
    bool updateShouldNotify(const AppScope& previous) const {
        return previous._services != _services;
    }

private:
    AppServices* _services;
};

}  // namespace orlun
