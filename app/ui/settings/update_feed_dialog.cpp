/*
 * Supplies the settings row's texts for the update address and runs the dialog that edits it. The
 * dialog's field starts from the address in the preferences, and the answer goes back to the same
 * object to be stored. The preferences are not owned here and may disappear while the dialog is
 * open, so they are watched throughout.
 */
#include "ui/settings/update_feed_dialog.h"
#include "ui/settings/field_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "core/async.h"
#include "settings/desktop_prefs.h"
#include "widgets/desk_button.h"
#include "widgets/desk_confirm.h"
#include "widgets/desk_text.h"
#include "widgets/or_palette.h"
#include "widgets/overlay_dialog.h"
#include "widgets/text_style.h"

namespace orlun {

QString updateFeedTitle() {
    return dt(QStringLiteral("更新情報のアドレス"), QStringLiteral("Update feed address"));
}

QString updateFeedDescription(const QString& address) {
    if (address.isEmpty()) {
        return dt(QStringLiteral("未設定（新しい版を確認するには入力してください）"),
                  QStringLiteral("Not set (enter it to check for new versions)"));
    }
    return address;
}

QCoro::Task<> editUpdateFeed(QWidget* context, DesktopPrefs* prefsIn) {
    QPointer<DesktopPrefs> prefs(prefsIn);
    if (!context || !prefs) co_return;
    auto* dialog = new OverlayDialog(context);
    dialog->setObjectName(QStringLiteral("updateFeedDialog"));
    dialog->setPanelWidth(460);
    addDialogTexts(dialog, updateFeedTitle(),
                   dt(QStringLiteral("新しい版の情報を読むアドレス（https://…）。読むだけで、何もダウンロードや実行はしません"),
                      QStringLiteral("Where new versions are looked up (https://…). It is only read: "
                                     "nothing is downloaded or run")));
    // An address that was never set opens as an empty field.
    auto* field = new QLineEdit(prefs->updateFeed().value_or(QString()), dialog->panel());
    field->setObjectName(QStringLiteral("updateFeedField"));
    field->setMaxLength(2048);
    field->setPlaceholderText(QStringLiteral("https://"));
    field->setFont(ds(13).font());
    dialog->panelLayout()->addWidget(field);
    // An empty address (none) is an answer too.
    auto asking = askFieldText(dialog, field);
    const std::optional<QString> address = co_await std::move(asking);
    // Cancelling gives no value and stores nothing; an empty string passes this test and is
    // stored.
    if (!address || !prefs) co_return;
    auto storing = prefs->setUpdateFeed(*address);
    // Waits for the store, so the caller's task completes only once saving has finished.
    co_await std::move(storing);
}

}  // namespace orlun
