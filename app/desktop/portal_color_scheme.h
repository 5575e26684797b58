#pragma once
// Whether the desktop prefers a dark colour scheme, as the desktop portal tells it
// ("org.freedesktop.appearance" "color-scheme": 1 means dark). Light until the portal
// answers, and when there is no portal or no session bus.
// Thread: main thread. Does not throw.

#include <QObject>
#include <QVariant>

namespace orlun {

class PortalColorScheme : public QObject {
    Q_OBJECT
public:
    explicit PortalColorScheme(QObject* parent = nullptr);

    bool dark() const noexcept { return _dark; }

    // The portal's value, unwrapped from its one or two variants: dark when it is 1.
    static bool isDark(QVariant value);

Q_SIGNALS:
    void changed();

private:
    void set(bool dark);
    bool _dark = false;
};

}  // namespace orlun
