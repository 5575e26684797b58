#pragma once
// Update checks: the automatic-checks setting and a check of an update feed, whose
// address is a setting. The feed is a JSON object {"version": "1.2.0", "url": "https://…"}
// naming the newest version and its download page. A check shows its result; when a newer
// version exists the user may open the download page. Nothing is ever downloaded or run.
// Automatic checks run a minute after start and then daily, and speak only when a newer
// version exists.
//
// Settings live in $XDG_CONFIG_HOME/orlun-player/updates.json: "autoCheck" (bool,
// default false) and "feedUrl" (text, default empty: no feed, checks report so).
// Thread: main thread.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/pref_store.h"

class QAction;
class QNetworkAccessManager;
class QWidget;

namespace orlun {


class Updater : public QObject {
    Q_OBJECT
public:
    struct Feed {
        QString version;
        QUrl page;
    };
    struct Outcome {
        enum Kind { upToDate, available, failed } kind = failed;
        QString text;  // what the result dialog says
        QUrl page;     // with available
    };

    // `store` null: the file named above.
    explicit Updater(QWidget* window, std::unique_ptr<PrefStore> store = {},
                     QObject* parent = nullptr);
    ~Updater() override;

    bool automaticChecks() const;
    void setAutomaticChecks(bool on);
    QString feedUrl() const;
    void setFeedUrl(const QString& url);

    // The menu item "Check for Updates Automatically": its tick follows the setting and
    // toggling it changes the setting.
    void bindAutoItem(QAction* item);

    // A check the user asked for: always shows its result.
    void checkNow();
    // The outcome of a check (no dialog).
    QCoro::Task<Outcome> check();

    // A feed's content; nullopt when it is not the expected JSON object or its page is not
    // an http(s) address.
    static std::optional<Feed> parseFeed(const QByteArray& bytes);
    static Outcome judge(const Feed& feed, const QString& currentVersion);

Q_SIGNALS:
    void automaticChecksChanged(bool on);
    // A check ended (tests; the dialog is shown besides).
    void checked(const Outcome& outcome);

private:
    QCoro::Task<> runCheck(bool userAsked);
    void show(const Outcome& outcome);
    void schedule();

    QPointer<QWidget> _window;
    std::unique_ptr<PrefStore> _store;
    QNetworkAccessManager* _network;
    QPointer<QAction> _autoItem;
    QTimer _timer;
    bool _checking = false;
};

}  // namespace orlun
