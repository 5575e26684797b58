#pragma once
// The desktop's request to disable animations, read from the desktop portal
// ("org.gnome.desktop.interface" "enable-animations", a boolean) into the AnimationGate's
// reduced-motion flag. Animations stay enabled until the portal answers, and when there is
// no portal or no session bus.
// Thread: main thread. Does not throw.

#include <QObject>
#include <QVariant>

namespace orlun {

class AnimationGate;

class PortalReduceMotion : public QObject {
    Q_OBJECT
public:
    PortalReduceMotion(AnimationGate& gate, QObject* parent = nullptr);

    // The portal's value, unwrapped from its one or two variants: reduce when it is false.
    static bool reduces(QVariant value);
};

}  // namespace orlun
