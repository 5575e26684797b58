#pragma once
// The artwork files handed to the desktop's now-playing display. They live in a
// folder of this user only ("orlun_art" under XDG_RUNTIME_DIR, mode 0700,
// refused when it is a link or belongs to someone else). A file is named by the
// track id and a hash of its bytes, so a changed cover gets a new file and the
// same cover reuses the old one; it is written to a temporary sibling and
// renamed into place; only the newest few files are kept. Thread: any (touches
// only the file system).

#include <QByteArray>
#include <QString>
#include <optional>

namespace orlun {

class NowPlayingArt {
public:
    // Files kept after a write, the newest first (the one just used always
    // stays).
    static constexpr int keepFiles = 8;

    // `dir` empty: defaultDir().
    explicit NowPlayingArt(QString dir = {});

    // "orlun_art" inside XDG_RUNTIME_DIR, else inside the temporary folder under
    // a name that carries the user id.
    static QString defaultDir();
    const QString& dir() const noexcept { return _dir; }

    // "<track id>-<hash>.png" when the bytes begin 0x89 0x50, else ".jpg".
    static QString fileName(qint64 trackId, const QByteArray& bytes);

    // The path of the file holding `bytes`, written when it does not exist yet;
    // nullopt when the folder cannot be made safe or the file cannot be written.
    std::optional<QString> store(qint64 trackId, const QByteArray& bytes);

    // Makes sure the folder exists, is a real folder of this user and has mode
    // 0700.
    bool ensureDir();

private:
    void prune(const QString& keep);
    QString _dir;
};

}  // namespace orlun
