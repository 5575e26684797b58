#pragma once
// Navigation of the desktop window: the current place (a section plus an optional id), the
// way back (at most 50 earlier places), the title-bar search text and the shell's play
// function. DeskNav notifies after each change; DeskNavScope publishes it to a subtree.
// Thread: main thread.

#include <QHash>
#include <QList>
#include <QRectF>
#include <QString>
#include <functional>
#include <optional>

#include "core/observable.h"
#include "library/track.h"
#include "widgets/focus_node.h"
#include "widgets/text_controller.h"

class QWidget;

namespace orlun {

// Order is significant and fixed.
enum class DeskSection {
    songs, albums, album, artists, artist, folders, playlists, playlist, sync, syncPick,
    sound, settings, design
};

// "DeskSection." followed by the value's name.
QString deskSectionText(DeskSection section);

struct DeskPlace {
    DeskPlace() = default;
    DeskPlace(DeskSection s, std::optional<QString> i = std::nullopt)  // NOLINT: implicit
        : section(s), id(std::move(i)) {}

    DeskSection section = DeskSection::songs;
    std::optional<QString> id;  // none equals only none

    bool operator==(const DeskPlace& o) const { return section == o.section && id == o.id; }
    bool operator!=(const DeskPlace& o) const { return !(*this == o); }
};

size_t qHash(const DeskPlace& place, size_t seed = 0) noexcept;

// How a screen asks the shell to play a list.
struct DeskPlayOptions {
    std::optional<QRectF> from;  // window rectangle the disc flies from
    QString label;               // play label (a Japanese key)
    QString name;                // play name
    bool shuffled = false;
};
using DeskPlayFn =
    std::function<void(const QList<Track>& tracks, int start, const DeskPlayOptions& options)>;

class DeskNav : public Observable {
    Q_OBJECT
public:
    static constexpr int historyLimit = 50;

    explicit DeskNav(DeskPlayFn play, QObject* parent = nullptr);
    ~DeskNav() override;

    const DeskPlayFn& play() const noexcept { return _play; }
    const DeskPlace& place() const noexcept { return _place; }
    // Earlier places, oldest first.
    const QList<DeskPlace>& history() const noexcept { return _history; }
    const QString& query() const noexcept { return _query; }
    FocusNode& searchFocus() noexcept { return *_searchFocus; }
    TextController& searchText() noexcept { return *_searchText; }

    // Ends a search, pushes the current place when `place` differs, always notifies.
    void go(const DeskPlace& place);
    // Ends a search when one is shown, else pops the history; answers whether anything
    // changed.
    bool back();
    // Sets the query and notifies when it differs; the search field's text is left alone.
    void setQuery(const QString& text);
    // Empties the query and the search field; notifies when `notify`.
    void clearSearch(bool notify = true);

private:
    DeskPlayFn _play;
    DeskPlace _place;
    QList<DeskPlace> _history;
    QString _query;
    FocusNode* _searchFocus;
    TextController* _searchText;
};

// Publishes one DeskNav for a widget subtree (see scope_lookup.h).
class DeskNavScope : public QObject {
    Q_OBJECT
public:
    DeskNavScope(QWidget* root, DeskNav* nav);
    DeskNav* nav() const noexcept { return _nav; }

    // The nearest DeskNav above `widget`; `widget` repaints on each of its changes. There
    // must be one (asserted).
    static DeskNav& of(QWidget* widget);
    // The same without following its changes.
    static DeskNav& read(const QWidget* widget);
    // Plays `tracks` from `start` through the navigation above `widget`; nothing when there
    // is none, no player is wired or there is nothing to play.
    static void play(const QWidget* widget, const QList<Track>& tracks, int start, const DeskPlayOptions& options);
    // Goes back, or to `fallback` when there is no history.
    static void backOr(const QWidget* widget, DeskSection fallback);

private:
    DeskNav* _nav;
};

}  // namespace orlun
