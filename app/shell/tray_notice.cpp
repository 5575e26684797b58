/*
 * Asks a two-button question over the given widget and turns closing to the tray off when the
 * answer is the cancel button.
 */
#include "shell/tray_notice.h"

#include <QPointer>

#include "settings/desktop_prefs.h"
#include "widgets/desk_confirm.h"
#include "widgets/desk_os.h"
#include "widgets/desk_text.h"

namespace orlun {

QCoro::Task<> showFirstTrayNotice(QWidget* context, DesktopPrefs* prefs) {
    if (!context) co_return;
    QPointer<DesktopPrefs> prefsAlive(prefs);
    DeskQuestion q;
    q.title = dt(QStringLiteral("バックグラウンドで実行しています"),
                 QStringLiteral("Still running in the ") + DeskOs::trayPlace());
    q.body = DeskOs::closedToTrayHelp();
    q.cancel = dt(QStringLiteral("閉じたら終了する"), QStringLiteral("Quit when closed"));
    q.action = QStringLiteral("OK");
    q.width = 420;
    std::optional<bool> answer;
    try {
        auto asking = askQuestion(context, q);
        answer = co_await std::move(asking);
    } catch (...) {
        co_return;
    }
    // An unset answer does not equal false, so only a real false changes the preference. The
    // preferences may have gone during the wait.
    if (answer == false && prefsAlive) prefsAlive->setCloseToTray(false);
}

}  // namespace orlun
