/*
 * Keeps the current place, the history behind it and the search query, and lets widgets find them
 * through the nearest scope above them. A search lies on top of the place: go() and back() both
 * deal with it first. State changes before notifyChanged() runs, so observers read the new values.
 */
#include "widgets/desk_nav.h"

#include <QWidget>

#include "widgets/scope_lookup.h"

namespace orlun {

QString deskSectionText(DeskSection s) {
    // Indexed by the enum value, so the order and number of names must match DeskSection: sync is
    // 8 and gives "DeskSection.sync".
    static const char* const names[] = {"songs",    "albums",    "album",    "artists", "artist",
                                        "folders",  "playlists", "playlist", "sync",    "syncPick",
                                        "sound",    "settings",  "design"};
    return QStringLiteral("DeskSection.") + QLatin1String(names[int(s)]);
}

size_t qHash(const DeskPlace& p, size_t seed) noexcept {
    // Hashing has_value() as well separates no id from an empty id, which compare as different.
    return qHashMulti(seed, int(p.section), p.id.has_value(), p.id.value_or(QString()));
}

DeskNav::DeskNav(DeskPlayFn play, QObject* parent)
    : Observable(parent),
      _play(std::move(play)),
      _searchFocus(new FocusNode(QStringLiteral("desk-search"), this)),
      _searchText(new TextController(this)) {}

DeskNav::~DeskNav() = default;

void DeskNav::go(const DeskPlace& place) {
    // Cleared silently, since the call below notifies once for the whole change.
    if (!_query.isEmpty()) clearSearch(false);
    if (place != _place) {
        _history.append(_place);
        if (_history.size() > historyLimit) _history.removeFirst();
        _place = place;
    }
    notifyChanged();
}

bool DeskNav::back() {
    if (!_query.isEmpty()) {
        clearSearch(true);
        return true;
    }
    if (_history.isEmpty()) return false;
    _place = _history.takeLast();
    notifyChanged();
    return true;
}

void DeskNav::setQuery(const QString& text) {
    if (text == _query) return;
    _query = text;
    notifyChanged();
}

void DeskNav::clearSearch(bool notify) {
    // The query empties before the field, so a setQuery() call with empty text caused by clearing
    // the field would find nothing to change.
    _query.clear();
    _searchText->clear();
    if (notify) notifyChanged();
}

DeskNavScope::DeskNavScope(QWidget* root, DeskNav* nav) : QObject(root), _nav(nav) {}

DeskNav& DeskNavScope::of(QWidget* widget) {
    DeskNav& nav = read(widget);
    // A unique connection lets a widget call this on every paint without piling up repaints.
    QObject::connect(&nav, &Observable::changed, widget, qOverload<>(&QWidget::update),
                     Qt::UniqueConnection);
    return nav;
}

DeskNav& DeskNavScope::read(const QWidget* widget) {
    auto* scope = findScope<DeskNavScope>(widget);
    Q_ASSERT_X(scope && scope->nav(), "DeskNavScope", "no navigation above the widget");
    // Q_ASSERT_X vanishes in release builds; the throw still stops a null dereference there.
    if (!scope || !scope->nav()) throw std::logic_error("no DeskNavScope above the widget");
    return *scope->nav();
}

void DeskNavScope::play(const QWidget* widget, const QList<Track>& tracks, int start,
                        const DeskPlayOptions& options) {
    if (tracks.isEmpty() || findScope<DeskNavScope>(widget) == nullptr) return;
    const DeskNav& nav = read(widget);
    if (nav.play()) nav.play()(tracks, start, options);
}

void DeskNavScope::backOr(const QWidget* widget, DeskSection fallback) {
    // read() throws without a scope, so that case is left quietly first.
    if (findScope<DeskNavScope>(widget) == nullptr) return;
    DeskNav& nav = read(widget);
    // The section converts to a place without an id.
    if (!nav.back()) nav.go(fallback);
}

}  // namespace orlun
