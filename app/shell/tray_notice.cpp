#include "shell/tray_notice.h"

#include <QPointer>

#include "settings/win_prefs.h"
#include "shell/desk_confirm.h"
#include "shell/desk_os.h"
#include "shell/desk_text.h"

namespace orlun {

QCoro::Task<> showFirstTrayNotice(QWidget* context, WinPrefs* prefs) {
    if (!context) co_return;
    QPointer<WinPrefs> prefsAlive(prefs);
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
    if (answer == false && prefsAlive) prefsAlive->setCloseToTray(false);
}

}  // namespace orlun
