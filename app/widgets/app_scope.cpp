/*
 * Finds the services published above a widget, and stops with an assertion or an exception when
 * there are none.
 */
#include "widgets/app_scope.h"

#include <stdexcept>

#include "widgets/scope_lookup.h"

namespace orlun {

AppScope::AppScope(QWidget* root, AppServices* services) : QObject(root), _services(services) {}

AppServices& AppScope::of(const QWidget* widget) {
    auto* scope = findScope<AppScope>(widget);
    Q_ASSERT_X(scope && scope->services(), "AppScope::of", "no AppScope above the widget");
    // Q_ASSERT_X vanishes in release builds; this check still prevents a null dereference there.
    if (!scope || !scope->services()) throw std::logic_error("no AppScope above the widget");
    return *scope->services();
}

}  // namespace orlun
