#pragma once
// The tag edit form: the song info of one song (single mode) or of several at once (batch
// mode), with the artwork. Its result is the change map (only the fields to change; a null
// value clears a field or removes the artwork) when Save is pressed, else nothing. It writes
// nothing itself. While it is open, image files dropped on the window become the artwork
// (tagEditDropSlot).
//
// Thread: main thread.

#include "library/track.h"
#include "widgets/overlay_dialog.h"
#include "tags/tag_values.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;
class QAction;
class QLabel;

namespace orlun {

class DeskButton;
class ElidedLabel;

inline size_t qHash(TagField field, size_t seed = 0) noexcept {
    return ::qHash(int(field), seed);
}

// The slot of the open tag edit dialog's drop handler: the shell offers dropped paths to it
// before importing them as music. Empty while no dialog is open.
struct TagEditDropSlot {
    std::function<bool(const QStringList&)> handler;
    const void* owner = nullptr;
    explicit operator bool() const noexcept { return bool(handler); }
    bool operator()(const QStringList& paths) const { return handler && handler(paths); }
};
extern TagEditDropSlot tagEditDropSlot;

// A chosen artwork file is read only up to this size, and decoded only when its pixels fit
// the decoder's allocation limit (megabytes).
inline constexpr qint64 kArtworkFileLimit = 50LL * 1024 * 1024;
inline constexpr int kArtworkAllocationMb = 256;

class ArtworkTooLarge : public std::runtime_error {
public:
    ArtworkTooLarge() : std::runtime_error("artwork image too large") {}
};

// Reads an image file within the limits above and re-encodes it as a cover (reencodeArtwork
// of the tags area). Throws ArtworkTooLarge for a file or picture over the limits, and
// FormatException when the file cannot be read or decoded. Thread: any (blocking).
QByteArray loadArtworkFileSync(const QString& path);

// The label of a field in the current language.
QString fieldLabel(TagField field);
// "Change title, artist" / "曲名・アーティストを変更します"; empty for an empty map.
QString changesSummary(int songCount, const TagValues& changes);

class TagEditDialog : public OverlayDialog {
    Q_OBJECT
public:
    TagEditDialog(QWidget* context, QList<Track> tracks, std::vector<TagValues> values);
    ~TagEditDialog() override;

    const QList<Track>& tracks() const noexcept { return _tracks; }
    bool batch() const noexcept { return _batch; }
    const TagValues& start() const noexcept { return _start; }

    // The change map of the current form.
    TagValues changes() const;
    QString summary() const;
    bool saveEnabled() const;
    // Presses Save (nothing while it is disabled).
    void save();

    // The editor of an offered text field (the lyrics field has its own), else nullptr.
    QLineEdit* field(TagField field) const { return _fields.value(field, nullptr); }
    QPlainTextEdit* lyricsField() const noexcept { return _lyrics; }
    const QSet<TagField>& cleared() const noexcept { return _cleared; }
    // Whether the field's clear button is shown; pressing it.
    bool clearOffered(TagField field) const;
    void pressClear(TagField field);
    // Offered text fields, in order.
    const QList<TagField>& textFields() const noexcept { return _textFields; }

    // ---- artwork ----
    // The image shown, nullopt when a text is shown instead.
    std::optional<QByteArray> shownArt() const;
    // The text the preview shows in place of an image ("" when an image is shown).
    QString previewText() const;
    bool removeEnabled() const;
    void removeArt();
    // Chooses an image with the desktop adapter's file panel.
    void pickArt();
    // Reads and re-encodes an image file; the result becomes the artwork while the dialog
    // exists. Failures show a snack.
    static QCoro::Task<> useImage(QPointer<TagEditDialog> dialog, QString path);
    // Takes a drop: true always while the dialog exists (a JPEG or PNG among the paths
    // becomes the artwork, else a snack says what is accepted).
    bool onDrop(const QStringList& paths);
    // Files are dragged over the window (DesktopAdapterBase.dragAt is set): told through this call,
    // or asked of tagEditHooks().dragging when the preview paints.
    void setDragHover(bool hover);
    bool dragHover() const;

    static QString titleText(int count);
    static QString subtitleText(const QList<Track>& tracks);

private:
    void buildForm();
    // The artwork preview with its buttons, and the tag fields with the lyrics.
    QVBoxLayout* makeArtColumn();
    QVBoxLayout* makeFieldsColumn();
    // "no. / total" fields (the first only where every song has it) and a single field.
    QWidget* makePair(TagField first, TagField second);
    QWidget* makeSingle(TagField field);
    QLineEdit* makeField(TagField field);
    void refresh();
    QString startText(TagField field) const;
    bool mixed(TagField field) const;
    bool artMixed() const;

    QList<Track> _tracks;
    std::vector<TagValues> _values;
    bool _batch = false;
    TagValues _start;
    QList<TagField> _textFields;
    QHash<TagField, QLineEdit*> _fields;
    QHash<TagField, QAction*> _clearActions;
    QPlainTextEdit* _lyrics = nullptr;
    QSet<TagField> _cleared;
    std::optional<QByteArray> _newArt;
    bool _artRemoved = false;
    bool _dragHover = false;
    QWidget* _preview = nullptr;
    DeskButton* _removeButton = nullptr;
    DeskButton* _saveButton = nullptr;
    ElidedLabel* _summary = nullptr;
};

}  // namespace orlun

Q_DECLARE_METATYPE(orlun::TagValues)
