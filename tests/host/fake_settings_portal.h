#pragma once
// A stand-in for the desktop portal's settings interface on a private session bus: answers
// Read with the values it holds (wrapped twice, as xdg-desktop-portal does; an unknown
// setting answers 0) and announces a change with SettingChanged (the value wrapped once).
//
//   QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
//   test::FakeSettingsPortal portal(bus, {{{"org.freedesktop.appearance", "color-scheme"}, 1u}});

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QString>
#include <QVariant>
#include <map>
#include <utility>

namespace orlun::test {

class FakeSettingsPortal : public QDBusVirtualObject {
public:
    using Key = std::pair<QString, QString>;  // namespace, key

    // Registers on `bus` as the portal; registered() tells whether that worked.
    FakeSettingsPortal(QDBusConnection bus, std::map<Key, QVariant> values)
        : _bus(std::move(bus)), _values(std::move(values)) {
        _registered = _bus.registerVirtualObject(QString::fromLatin1(kPath), this) &&
                      _bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }
    ~FakeSettingsPortal() override { _bus.unregisterObject(QString::fromLatin1(kPath)); }

    bool registered() const { return _registered; }

    // Holds the new value and announces it; false when the signal could not be sent.
    bool change(const QString& ns, const QString& key, const QVariant& value) {
        _values[{ns, key}] = value;
        auto signal = QDBusMessage::createSignal(QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
                                                 QStringLiteral("SettingChanged"));
        signal << ns << key << QVariant::fromValue(QDBusVariant(value));
        return _bus.send(signal);
    }

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != QLatin1String(kInterface) || message.member() != QLatin1String("Read")) {
            return false;
        }
        const QVariantList args = message.arguments();
        QVariant value = uint(0);
        if (args.size() == 2) {
            const auto found = _values.find({args.at(0).toString(), args.at(1).toString()});
            if (found != _values.end()) value = found->second;
        }
        connection.send(message.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(value))))));
        return true;
    }

private:
    static constexpr char kPath[] = "/org/freedesktop/portal/desktop";
    static constexpr char kInterface[] = "org.freedesktop.portal.Settings";
    QDBusConnection _bus;
    std::map<Key, QVariant> _values;
    bool _registered = false;
};

}  // namespace orlun::test
