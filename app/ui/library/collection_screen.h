#pragma once
// CollectionScreen: what the album and artist screens share: a head with the cover (or the
// portrait), a back link, the title, a line of facts and the play buttons, above a song
// table of the collection's songs; a centred note while the library holds no such
// collection. It rebuilds whenever the library changes and when the content width crosses
// 800 (the cover's size follows it). A screen says how it finds its collection and what
// its head holds. Thread: main thread.

#include <QList>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "library/track.h"
#include "widgets/desk_nav.h"
#include "ui/library/cover_art.h"
#include "ui/library/song_col.h"

class QVBoxLayout;

namespace orlun {

class CoverBox;
class DeskButton;
class ElidedLabel;
class MediaLibrary;
class SongTable;
class SongTableController;

class CollectionScreen : public QWidget {
    Q_OBJECT
public:
    // What differs between the screens' heads and tables.
    struct Look {
        QString objectName;
        DeskSection list;                  // where back goes without a history
        std::optional<SongCol> firstSort;  // the table's order at first
        int headBottom = 0;                // the head's bottom margin
        double coverSide = 0;              // the cover's side from a content width of 800
        double smallCoverSide = 0;         // and below it
        CoverLook cover;
        bool inAlbum = false;  // the table shows one album's songs
    };

    SongTableController* controller() const noexcept { return _controller; }
    // Null while the collection is not found.
    SongTable* table() const noexcept { return _table; }
    ElidedLabel* infoLabel() const noexcept { return _info; }
    // The "not found" note; null while the collection is found.
    QWidget* notFound() const noexcept { return _notFound; }

    // Plays the songs from the first, in order or shuffled.
    void play(bool shuffled);
    // Back where the screen was opened from, else to the list of all.
    void back();

protected:
    // `look` outlives the screen; `width` is the content width, `windowWidth` the window
    // width the table's columns follow. `parent` carries the scopes. Subclasses call
    // `follow()` once they are built.
    CollectionScreen(const Look& look, double width, double windowWidth, QWidget* parent);

    // Builds once and then rebuilds whenever the library changes.
    void follow();
    MediaLibrary* library() const noexcept;
    CoverBox* coverBox() const noexcept { return _cover; }

    // Finds the collection in the library (false when there is none) and forgets the parts
    // of the last build.
    virtual bool lookUp() = 0;
    virtual QString notFoundText() const = 0;
    virtual QString backText() const = 0;
    // The found collection's songs, its name, the play source's label and the facts line.
    virtual const QList<Track>& songs() const = 0;
    virtual QString name() const = 0;
    virtual QString playLabel() const = 0;
    virtual QString facts() const = 0;
    // The title under the back link.
    virtual QWidget* makeTitle() = 0;
    // Adds the row of buttons that starts with Play and Shuffle to the head's text column.
    virtual void addButtons(QVBoxLayout* text, DeskButton* play, DeskButton* shuffle) = 0;
    // Dresses the cover (nothing by default).
    virtual void dressCover(CoverBox* cover);
    // Adds what stands between the head and the table (nothing by default).
    virtual void addBeforeTable(QVBoxLayout* column);

    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    // Drops the last build and starts an empty content column.
    QVBoxLayout* freshContent();
    void addHead(QVBoxLayout* column);
    void addTable(QVBoxLayout* column);

    const Look& _look;
    double _width;
    double _windowWidth;
    QPointer<MediaLibrary> _library;
    SongTableController* _controller;
    bool _found = false;
    QWidget* _content = nullptr;
    SongTable* _table = nullptr;
    CoverBox* _cover = nullptr;
    ElidedLabel* _info = nullptr;
    QWidget* _notFound = nullptr;
};

}  // namespace orlun
