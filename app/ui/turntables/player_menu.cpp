/*
 * Builds the player menu as a list of entries whose actions write straight to the settings or
 * navigate to the design page. Check icons are worked out from the settings while the list is
 * built, so a list already made does not follow later changes; build a new one for each opening.
 * The animal list is built by its own function and hung under one entry as a submenu.
 */
#include "ui/turntables/player_menu.h"

#include "settings/app_settings.h"
#include "settings/l10n.h"
#include "ui/animals/animal_kind.h"
#include "widgets/desk_icons.h"
#include "widgets/desk_nav.h"

namespace orlun {

namespace {
// An empty icon name marks an entry that is not the current choice.
DeskMenuItem choice(QString label, bool checked, std::function<void()> onTap) {
    return DeskMenuItem::entry(std::move(label), std::move(onTap),
                               checked ? DeskIcons::check() : QString());
}
}  // namespace

QString PlayerMenu::header() { return dt(QStringLiteral("プレーヤー"), QStringLiteral("Player")); }

QList<DeskMenuItem> PlayerMenu::items(AppSettings& settings, DeskNav& nav) {
    // The actions run after this function has returned, so they hold a copy of this pointer; the
    // settings object itself must still be alive then.
    AppSettings* s = &settings;
    QList<DeskMenuItem> out;
    const std::pair<PlayerKind, QString> kinds[] = {
        {PlayerKind::standard, dt(QStringLiteral("スタンダード"), QStringLiteral("Standard"))},
        {PlayerKind::modern, dt(QStringLiteral("モダン"), QStringLiteral("Modern"))},
        {PlayerKind::wood, dt(QStringLiteral("木"), QStringLiteral("Wood"))},
        {PlayerKind::dj, QStringLiteral("DJ")},
    };
    // The kind is captured by value because the array is gone by the time an entry is chosen.
    for (const auto& [kind, label] : kinds)
        out << choice(label, settings.npKind() == kind, [s, kind] { s->setNpKind(kind); });
    // This entry has no action of its own and only opens the submenu.
    DeskMenuItem animal = DeskMenuItem::entry(dt(QStringLiteral("走る動物"), QStringLiteral("Animal")));
    animal.submenu = animalItems(settings);
    out << animal;
    DeskNav* n = &nav;
    out << DeskMenuItem::entry(dt(QStringLiteral("デザインを変更…"), QStringLiteral("Change design…")),
                               [n] { n->go(DeskSection::design); });
    out << DeskMenuItem::sep();
    // The two spin entries test the same setting against different values, so at most one of them
    // is checked.
    out << choice(dt(QStringLiteral("レコードを回すとシーク"), QStringLiteral("Spin to seek")),
                  settings.spinMode() == SpinMode::seek,
                  [s] { s->setSpinMode(SpinMode::seek); });
    out << choice(dt(QStringLiteral("レコードを回すとスクラッチ"), QStringLiteral("Spin to scratch")),
                  settings.spinMode() == SpinMode::scratch,
                  [s] { s->setSpinMode(SpinMode::scratch); });
    return out;
}

QList<DeskMenuItem> PlayerMenu::animalItems(AppSettings& settings) {
    AppSettings* s = &settings;
    // An empty string means no animal, animalRandom means a random one, and other values are taken
    // as an animal's id.
    const QString current = settings.animal();
    QList<DeskMenuItem> out;
    out << choice(dt(QStringLiteral("なし"), QStringLiteral("None")), current.isEmpty(),
                  [s] { s->setAnimal(QString()); });
    out << choice(dt(QStringLiteral("ランダム（曲ごと）"), QStringLiteral("Random (per song)")),
                  current == animalRandom, [s] { s->setAnimal(animalRandom); });
    const bool picked = !current.isEmpty() && current != animalRandom;
    // The stored value goes through the lookup and the rows compare with the id it returns, not
    // with the raw text. The two special values skip the lookup, so no animal row is checked
    // beside None or Random.
    const QString resolved = picked ? animalKindOf(current).id : QString();
    for (const AnimalKind& kind : animalKinds()) {
        // A copy of the id for the action to keep.
        const QString id = kind.id;
        out << choice(dtKey(kind.name), picked && resolved == id, [s, id] { s->setAnimal(id); });
    }
    return out;
}

}  // namespace orlun
