/*
 * Passes each change of the portal setting to the gate as a yes or no; the gate is captured by
 * reference, so it must outlive this object.
 */
#include "ui/animal_view/portal_reduce_motion.h"

#include "widgets/animation_gate.h"
#include "widgets/portal_setting.h"

namespace orlun {

PortalReduceMotion::PortalReduceMotion(AnimationGate& gate, QObject* parent) : QObject(parent) {
    auto* setting =
        new PortalSetting(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"), this);
    connect(setting, &PortalSetting::changed, this,
            [&gate](const QVariant& value) { gate.setReducedMotion(reduces(value)); });
}

bool PortalReduceMotion::reduces(QVariant value) {
    const QVariant v = PortalSetting::unwrap(std::move(value));
    // Only a real boolean false reduces motion; an invalid or differently typed value does not.
    return v.typeId() == QMetaType::Bool && !v.toBool();
}

}  // namespace orlun
