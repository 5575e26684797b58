#pragma once
// LibraryLyrics: the user's own lyrics files beside the songs of the library. A pass
// registers the ".lrc" (else ".LRC") sibling of every indexed own song with the file
// library, which publishes its fingerprint as the track's shared lyrics reference, and,
// while every music folder is reachable, drops registrations whose file has gone. It also
// keeps the open lyrics questions (versions from other devices that would replace a lyrics
// file of the user's), refreshed one second after a round or an indexing pass.
//
// Thread: the main loop.

#include "core/clock.h"
#include "sync/transfer/file_library.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace orlun {

class LibraryIndexer;
class Pace;
class SyncStack;

class LibraryLyrics : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kAskDelayMs = 1'000;

    // One song of the registration phase: its sync track id and its path.
    struct Item {
        QString id;
        QString path;
    };

    LibraryLyrics(SyncStack& stack, LibraryIndexer& indexer);
    ~LibraryLyrics() override;

    bool running() const noexcept { return _running; }
    const std::vector<LyricsConfirmation>& questions() const noexcept { return _questions; }
    qint64 lyricsChangeCount() const noexcept { return _changeCount; }
    // Counts one lyrics change of the file library (the next refresh rebuilds).
    void noteLyricsChange() { ++_changeCount; }

    // The folder watcher's entry: a lyrics file changed.
    void rescan();
    // One pass (then one more when asked for meanwhile). Never throws.
    QCoro::Task<> syncLyrics(bool fullPass, Pace* pace = nullptr);
    // Every music folder exists as a folder and the media library loaded without error.
    bool foldersVisible() const;
    void refreshQuestions(bool force = false);
    void askLyricsSoon();
    // Sync stopped: no pending refresh, no questions.
    void onStopped();

    // The sibling lyrics file of a song ("stem.lrc", else "stem.LRC"), when it exists.
    static std::optional<QString> siblingOf(const QString& songPath,
                                            const std::function<bool(const QString&)>& exists);
    // Whether the folder may hold a song's lyrics file: some name in it ends in ".lrc" in any
    // case, or it cannot be listed.
    static bool lyricsNamesIn(const QString& dir);
    // The two phases of a pass: unregistering lyrics whose source file is gone (full pass
    // only; stops at the first one met while the folders are not visible), then registering
    // each item's sibling.
    static QCoro::Task<> syncOwnedPaced(FileLibrary& files, SyncStore& store, std::vector<Item> items,
                                        std::function<bool()> foldersVisible,
                                        std::function<bool()> keepGoing, Pace* pace, bool fullPass);

private:
    SyncStack& _stack;
    LibraryIndexer& _indexer;
    bool _running = false;
    bool _again = false;
    std::vector<LyricsConfirmation> _questions;
    std::optional<QString> _askKey;
    qint64 _changeCount = 0;
    std::unique_ptr<ClockTimer> _askTimer;
};

}  // namespace orlun
