/*
 * Works out a path as text, asking the environment first and the password database second, without
 * checking that the folder exists.
 */
#include "library/music_dir.h"

#include <pwd.h>
#include <unistd.h>

#include <QFile>
#include <vector>

namespace orlun {

namespace {

QString homeFromPasswordDatabase() {
    long bufSize = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    if (bufSize <= 0) bufSize = 16384;
    std::vector<char> buf(static_cast<size_t>(bufSize));
    passwd pw{};
    passwd* result = nullptr;
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &result) != 0 || result == nullptr ||
        result->pw_dir == nullptr)
        return {};
    // pw_dir points into buf, so the text is converted to a QString before the buffer is freed.
    return QFile::decodeName(result->pw_dir);
}

}  // namespace

QString defaultMusicDir() {
    QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty()) home = homeFromPasswordDatabase();
    return home + QStringLiteral("/Music");
}

}  // namespace orlun
