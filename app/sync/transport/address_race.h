#pragma once
// AddressRace: plain TCP connections to several addresses of one port at the same time; the
// addresses answer in the order their connection succeeded (each socket is dropped at once).
// Failures are ignored; the operating system's connect time-out applies.
//
// Thread: the main loop.

#include <QObject>
#include <QStringList>
#include <deque>
#include <optional>
#include <qcoro/qcorotask.h>

namespace orlun {

class AddressRace : public QObject {
    Q_OBJECT
public:
    // Starts every connection (duplicates removed).
    AddressRace(const QStringList& addresses, int port, QObject* parent = nullptr);
    // The next address that accepted a connection; none when every attempt has finished.
    QCoro::Task<std::optional<QString>> next();

signals:
    void changed();

private:
    std::deque<QString> _ready;
    int _pending = 0;
};

}  // namespace orlun
