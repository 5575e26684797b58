// The selection page's actions: what its rows, chips and buttons do, and saving.

#include "ui/sync/sync_selection_page.h"

#include "core/async.h"
#include "core/path_key.h"
#include "ui/playlists/playlist_drop_confirm.h"
#include "ui/sync/sync_selection_texts.h"
#include "widgets/desk_confirm.h"
#include "widgets/desk_nav.h"
#include "widgets/desk_snack.h"
#include "widgets/desk_text.h"
#include "widgets/scope_lookup.h"

namespace orlun {

namespace {

using Chip = SyncSelectionModel::Chip;
using GroupBy = SyncSelectionModel::GroupBy;

}  // namespace

void SyncSelectionPage::playlistTapped(int row) {
    if (row < 0 || size_t(row) >= _shownPlaylists.size()) return;
    // Copied out of the vector, since a rebuild can refill it while the untick question is still
    // open.
    const auto [id, chosen] = _shownPlaylists[size_t(row)];
    if (chosen) {
        startDetached(untickPlaylist(id));
    } else {
        tickPlaylist(id);
    }
}

void SyncSelectionPage::songRowTapped(int row) {
    // Rows of folders and of groups work alike here, because addSongRows records the ids for both.
    if (row >= 0 && size_t(row) < _shownIds.size()) boxTapped(_shownIds[size_t(row)]);
}

void SyncSelectionPage::arrowTapped(int row) {
    // Only folder rows have an arrow; the folder rows are those of the last build.
    if (row >= 0 && row < _values.folderRows.size()) toggleFolder(_values.folderRows[row].node->path);
}

void SyncSelectionPage::boxTapped(const QStringList& ids) {
    // Only a fully ticked row is unticked. A mixed one, say 3 of 12, is ticked in full first, and
    // a second tap clears it.
    if (_values.stateOf(ids) == SyncTick::on) {
        startDetached(untickIds(ids));
    } else {
        tickIds(ids);
    }
}

void SyncSelectionPage::tickIds(const QStringList& ids) {
    _model.setIds(ids, true, _values.chosen);
    scheduleRebuild();
}

// The ids are taken by value because the caller's list can be replaced by a rebuild while the
// question waits. A dismissed question changes nothing.
QCoro::Task<> SyncSelectionPage::untickIds(QStringList ids) {
    QPointer<SyncSelectionPage> self(this);
    std::optional<PlaylistDropChoice> answer;
    if (const auto question = _model.unsetQuestion(ids, _values.chosen, _values.namesBySong)) {
        auto asking = confirmPlaylistDrop(this, question->count, question->names, question->single);
        answer = co_await std::move(asking);
        if (!self || !answer) co_return;
    }
    // When no question was needed the answer is empty. After a wait, _values is that of the latest
    // build, not the one the question was made from.
    _model.unset(ids, answer, _values.chosen, _values.namesBySong);
    scheduleRebuild();
}

void SyncSelectionPage::tickPlaylist(const QString& playlistId) {
    _model.pickPlaylist(playlistId);
    scheduleRebuild();
}

QCoro::Task<> SyncSelectionPage::untickPlaylist(QString playlistId) {
    QPointer<SyncSelectionPage> self(this);
    // Worked out once before asking, so the songs affected are the ones the question was about,
    // even if the data moves on meanwhile.
    const auto drop = _model.playlistDrop(playlistId, _store.data());
    bool keep = false;
    if (drop.question) {
        auto asking = confirmPlaylistDrop(this, drop.question->count, drop.question->names, drop.question->single);
        const auto answer = co_await std::move(asking);
        if (!self || !answer) co_return;
        keep = *answer == PlaylistDropChoice::keepPlaylistSongs;
    }
    _model.dropPlaylist(playlistId, drop.affected, keep);
    scheduleRebuild();
}

void SyncSelectionPage::setChip(Chip chip) {
    _model.setChip(chip);
    scheduleRebuild();
}

void SyncSelectionPage::setGroupBy(GroupBy by) {
    _model.groupBy = by;
    scheduleRebuild();
}

void SyncSelectionPage::setFilter(const QString& text) {
    _model.filter = text;
    scheduleRebuild();
}

void SyncSelectionPage::toggleFolder(const QString& folderPath) {
    const QString key = pathKey(folderPath);
    // The set holds closed folders, so a folder it has never seen starts out open.
    if (_model.collapsed.contains(key)) {
        _model.collapsed.remove(key);
    } else {
        _model.collapsed.insert(key);
    }
    scheduleRebuild();
}

// _saving turns away a second click while a question or the write is pending. Each way out that
// leaves the page open must clear it, or Save would stay dead. After each wait the page may be
// gone, so self is tested before any member is touched.
QCoro::Task<> SyncSelectionPage::save() {
    if (_saving || !_paired) co_return;
    _saving = true;
    QPointer<SyncSelectionPage> self(this);
    const bool computer = _store.give();
    try {
        if (!computer) {
            // Asked only for a phone, and only if at least one song would be removed from it.
            const auto removed = _store.removedFromPhone(_model.wanted(_store.data()));
            const int n = int(removed.size());
            if (n > 0) {
                DeskQuestion question;
                question.title = syncRemovalTitle(n);
                question.body = syncRemovalBody(n);
                question.cancel = dt(QStringLiteral("キャンセル"), QStringLiteral("Cancel"));
                question.action = dt(QStringLiteral("保存"), QStringLiteral("Save"));
                question.width = 440;
                auto asking = askQuestion(this, question);
                const auto answer = co_await std::move(asking);
                if (!self) co_return;
                // Closing the question without an answer counts like Cancel: the page stays open
                // with its edits.
                if (answer != true) {
                    _saving = false;
                    co_return;
                }
            }
        }
        // Compared after the question is answered, so the write holds the differences between the
        // stored choice and the model at that moment.
        const auto writes = SyncSelectionWrites::between(_store.stored(), _model.choice());
        auto writing = _store.write(writes);
        const qsizetype written = co_await std::move(writing);
        if (!self) co_return;
        _saving = false;
        deskSnack(this, syncSavedNote(computer, written > 0));
        // Comes last because leaving may destroy the page; the snack needs it as its anchor before
        // that.
        goBack();
    } catch (const std::exception&) {
        // The store refused or failed: the page stays with its edits.
        if (self) _saving = false;
    }
}

// The edits live only in _model, so leaving is enough to drop them.
void SyncSelectionPage::cancel() { goBack(); }

void SyncSelectionPage::goBack() {
    // Outside a navigation scope this does nothing and the page stays.
    if (auto* scope = findScope<DeskNavScope>(this)) scope->nav()->back();
}

}  // namespace orlun
