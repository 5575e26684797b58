/*
 * Turns each reported portal value into a dark flag and signals only when that flag flips.
 */
#include "desktop/portal_color_scheme.h"

#include "widgets/portal_setting.h"

namespace orlun {

PortalColorScheme::PortalColorScheme(QObject* parent) : QObject(parent) {
    auto* setting = new PortalSetting(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), this);
    connect(setting, &PortalSetting::changed, this, [this](const QVariant& value) { set(isDark(value)); });
}

// A value of 1 gives dark; 0, 2 or something that is not a number gives light.
bool PortalColorScheme::isDark(QVariant value) { return PortalSetting::unwrap(std::move(value)).toUInt() == 1; }

void PortalColorScheme::set(bool dark) {
    if (dark == _dark) return;
    _dark = dark;
    Q_EMIT changed();
}

}  // namespace orlun
