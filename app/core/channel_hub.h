#pragma once
// The in-process channel hub: named call channels between the App and the host.
//
// A call names a channel and a method and carries one QVariant argument. It is answered
// exactly once: by a QVariant result, by a PlatformError{code, message, details}, or by
// not-implemented (no handler, the handler's owner is gone, or the handler throws
// NotImplementedError). A call never hangs because its handler went away.
//
// Two directions share one hub: the App calls host handlers (callHost), the host calls
// App handlers (callApp / sendToApp), always queued onto the main thread.
// Thread: main thread, except sendToApp, which any thread may call.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <functional>

#include <qcoro/qcorotask.h>

namespace orlun {

class ChannelHub : public QObject {
    Q_OBJECT
public:
    // A handler answers one call. It may throw PlatformError or NotImplementedError.
    using Handler = std::function<QCoro::Task<QVariant>(QString method, QVariant argument)>;

    explicit ChannelHub(QObject* parent = nullptr);
    ~ChannelHub() override;

    // Handlers of the host side (called by the App). The handler lives while `owner` does.
    void setHostHandler(const QString& channel, QObject* owner, Handler handler);
    // Handlers of the App side (called by the host).
    void setAppHandler(const QString& channel, QObject* owner, Handler handler);
    void removeHostHandler(const QString& channel);
    void removeAppHandler(const QString& channel);

    // The App calls the host. Throws PlatformError or NotImplementedError.
    QCoro::Task<QVariant> callHost(QString channel, QString method, QVariant argument = {});
    // The host calls the App, queued on the main thread. Throws as callHost.
    QCoro::Task<QVariant> callApp(QString channel, QString method, QVariant argument = {});
    // The host sends without asking for a result; thread-safe; failures are dropped.
    void sendToApp(const QString& channel, const QString& method, const QVariant& argument = {});

private:
    struct Entry {
        QPointer<QObject> owner;
        Handler handler;
    };
    QCoro::Task<QVariant> dispatch(QHash<QString, Entry>& table, QString channel, QString method,
                                   QVariant argument);
    QHash<QString, Entry> _host;
    QHash<QString, Entry> _app;
};

}  // namespace orlun
