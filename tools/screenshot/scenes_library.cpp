// Scenes of the library screens: the song table with demo songs (one selected, one a song
// that is only on other devices), with its sort and columns buttons above it.

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "screenshot_scene.h"
#include "ui/library/columns_button.h"
#include "ui/library/song_table.h"
#include "ui/library/song_table_controller.h"
#include "ui/library/sort_button.h"

namespace orlun::shot {
namespace {

// The song table is shown with a fixed list built in code, without a media library or a player.
// buildSongs gives one controller to the sort button, the columns button and the table, so all
// three work on the same sort and column state. The controller and the table belong to the root
// widget and go away with the window.
QList<Track> demoSongs() {
    const char* rows[][4] = {
        {"Blue Harbour", "Mina Aoki", "Tidelines", "audio/mpeg"},
        {"Paper Lanterns", "Mina Aoki", "Tidelines", "audio/flac"},
        {"夜の海", "ソラ", "月と街", "audio/mpeg"},
        {"Northbound", "The Quiet Fields", "Long Roads", "audio/mpeg"},
        {"Glass Garden", "The Quiet Fields", "Long Roads", "audio/flac"},
        {"かぜのうた", "ソラ", "月と街", "audio/mpeg"},
        {"Static Bloom", "Ezra Vale", "Signals", "audio/ogg"},
        {"Night Radio", "Ezra Vale", "Signals", "audio/opus"},
        {"Copper Sky", "Ezra Vale", "Signals", "audio/mpeg"},
        {"Slow Tide", "Mina Aoki", "Tidelines", "audio/mpeg"},
        {"Late Train", "Harbor Lights", "Platform 9", "audio/mpeg"},
        {"Dust and Gold", "Harbor Lights", "Platform 9", "audio/wav"},
        {"Phone-only Demo", "Ezra Vale", "Signals", ""},
    };
    QList<Track> out;
    int i = 0;
    for (const auto& r : rows) {
        Track t;
        t.id = ++i;
        t.title = QString::fromUtf8(r[0]);
        t.artist = QString::fromUtf8(r[1]);
        t.album = QString::fromUtf8(r[2]);
        t.mime = QString::fromUtf8(r[3]);
        // Track numbers run from 1 to 7 and wrap: song 1 gets 2, song 6 gets 7 and song 7 gets 1.
        t.track = i % 7 + 1;
        // Each song is 9 s longer than the one before, from 159 s for the first to 267 s for the
        // thirteenth, so sorting by length has a clear order.
        t.duration = std::chrono::milliseconds(150'000 + i * 9'000);
        // The added times lie one day (86,400 s) apart, so no two songs tie.
        t.added = 1'710'000'000 + i * 86'400;
        // The file name's extension names the format the badge shows.
        QString ext = t.mime.section(QLatin1Char('/'), 1);
        // The other types already end in the extension wanted, as audio/flac gives flac; only mpeg
        // has to be changed to mp3.
        if (ext == QLatin1String("mpeg")) ext = QStringLiteral("mp3");
        // An empty type marks the song that is only on other devices: the last row becomes
        // orlun-missing:demo13 instead of a path under /music.
        t.path = t.mime.isEmpty() ? QStringLiteral("orlun-missing:demo%1").arg(i)
                                  : QStringLiteral("/music/demo%1.%2").arg(i).arg(ext);
        out.append(t);
    }
    return out;
}

QWidget* buildSongs(QWidget* window, const SceneContext& ctx) {
    auto* root = new QWidget(window);
    auto* controller = new SongTableController(nullptr, std::nullopt, SongCol::artist, root);
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(12, 16, 12, 0);
    auto* bar = new QHBoxLayout;
    bar->addSpacing(12);
    bar->addWidget(new SortButton(controller, false));
    bar->addWidget(new ColumnsButton(controller, ctx.size.width()));
    bar->addStretch(1);
    layout->addLayout(bar);
    SongTableParams p;
    p.tracks = demoSongs();
    p.controller = controller;
    p.width = ctx.size.width();
    auto* table = new SongTable(p, root);
    // The stretch factor gives the table all the height that the button row leaves.
    layout->addWidget(table, 1);
    table->select(1, false, false);
    table->select(3, true, false);
    return root;
}

// The empty last value means no afterShow step; the table has its songs as soon as it is built.
const bool registered = addScene({QStringLiteral("songs"), 100, buildSongs, {}});

}  // namespace
}  // namespace orlun::shot
