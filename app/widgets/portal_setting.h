#pragma once
// One setting of the desktop portal (org.freedesktop.portal.Settings): read once at
// creation without waiting, then followed through SettingChanged. `changed` carries the
// value unwrapped from its variants; nothing is emitted when there is no session bus, no
// portal or no such setting, so the owner keeps its default.
// Thread: main thread. Does not throw.

#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QVariant>

namespace orlun {

class PortalSetting : public QObject {
    Q_OBJECT
public:
    PortalSetting(QString nameSpace, QString key, QObject* parent = nullptr);

    // The portal's value without its one or two D-Bus variant wrappings.
    static QVariant unwrap(QVariant value);

Q_SIGNALS:
    void changed(const QVariant& value);

private Q_SLOTS:
    // The whole message: its value is a variant, which a typed slot does not receive.
    void onSettingChanged(const QDBusMessage& message);

private:
    QString _nameSpace;
    QString _key;
};

}  // namespace orlun
