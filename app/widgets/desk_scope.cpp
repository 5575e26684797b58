/*
 * Hangs the desktop objects on a root widget, so that code further down the widget tree can look
 * them up through of(). The root owns the scope as its QObject parent, while the four objects are
 * only pointed to and never deleted here.
 */
#include "widgets/desk_scope.h"

#include <stdexcept>

#include "widgets/scope_lookup.h"

namespace orlun {

DeskScope::DeskScope(QWidget* root, DesktopAdapter* desktop, FolderLibrary* folders,
                     DesktopPrefs* prefs, SyncBase* sync)
    : QObject(root), _desktop(desktop), _folders(folders), _prefs(prefs), _sync(sync) {}

DeskScope& DeskScope::of(const QWidget* widget) {
    auto* scope = findScope<DeskScope>(widget);
    Q_ASSERT_X(scope, "DeskScope::of", "no DeskScope above the widget");
    if (!scope) throw std::logic_error("no DeskScope above the widget");
    return *scope;
}

bool DeskScope::updateShouldNotify(const DeskScope& p) const {
    // Compares addresses, so a change inside one of the objects does not count.
    return p._desktop != _desktop || p._folders != _folders || p._prefs != _prefs ||
           p._sync != _sync;
}

}  // namespace orlun
