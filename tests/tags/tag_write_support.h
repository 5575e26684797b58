#pragma once
// Helpers shared by the tag writer's tests: the native library this build made, scratch
// folders with copies of the audio fixtures, and a fake native library whose answers a
// test chooses (to reach failures a real file cannot produce).

#include "tags/native_tag_library.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>

namespace orlun::test {

// Points the process-wide native library at the one this build made. Call before any
// tag operation of a test.
inline void useBuiltTagLibrary() {
    static std::once_flag once;
    std::call_once(once, [] {
        native::NativeTagLibrary::setSharedPath(QStringLiteral(ORLUN_TAGS_LIBRARY));
    });
}

inline QString fixturePath(const QString& name) {
    return QStringLiteral(ORLUN_FIXTURES_DIR "/audio/") + name;
}

inline QByteArray readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

inline bool writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// A scratch folder; copies fixtures into it under a chosen name.
class Scratch {
public:
    Scratch() { EXPECT_TRUE(_dir.isValid()); }
    QString path(const QString& name) const { return _dir.filePath(name); }
    QString copy(const QString& fixture, const QString& as) const {
        const QString to = path(as);
        QFile::remove(to);
        EXPECT_TRUE(QFile::copy(fixturePath(fixture), to)) << fixture.toStdString();
        QFile::setPermissions(to, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                      QFileDevice::ReadGroup | QFileDevice::ReadOther);
        return to;
    }
    // Every entry of the folder (hidden ones too), sorted.
    QStringList entries() const {
        return QDir(_dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System |
                                               QDir::NoDotAndDotDot,
                                           QDir::Name);
    }
    QStringList workFiles() const {
        QStringList out;
        for (const QString& e : entries())
            if (e.startsWith(QLatin1String(".orlun-edit-")) || e.contains(QLatin1String(".orlun-new-")))
                out << e;
        return out;
    }
    QString root() const { return _dir.path(); }

private:
    QTemporaryDir _dir;
};

// A native library whose functions a test replaces one by one; what it does not replace
// goes to the real library. One at a time (the functions are plain C pointers).
struct FakeTagLibrary {
    std::function<char*(const char* path)> read;
    std::function<char*(const char* path)> afterWrite;  // runs after the real write
    std::function<char*(const char* path)> write;       // replaces the real write
    int frees = 0;

    static FakeTagLibrary*& current() {
        static FakeTagLibrary* fake = nullptr;
        return fake;
    }
    static char* dup(const char* text) {
        const size_t n = std::strlen(text) + 1;
        char* p = static_cast<char*>(std::malloc(n));
        std::memcpy(p, text, n);
        return p;
    }

    FakeTagLibrary() {
        useBuiltTagLibrary();
        current() = this;
    }
    ~FakeTagLibrary() { current() = nullptr; }

    native::NativeTagLibrary library() const { return native::NativeTagLibrary(functions()); }

    static native::TagLibraryFunctions functions() {
        native::TagLibraryFunctions f;
        f.read = [](const char* path) -> char* {
            FakeTagLibrary* fake = current();
            if (fake && fake->read) return fake->read(path);
            return native::NativeTagLibrary::shared().read(path);
        };
        f.write = [](const char* path, int32_t n, const char* const* keys,
                     const char* const* values, int32_t mode, const unsigned char* bytes,
                     int32_t len, const char* mime, int32_t rawN, const char* const* rawKeys,
                     const char* const* rawValues) -> char* {
            FakeTagLibrary* fake = current();
            if (fake && fake->write) return fake->write(path);
            char* answer = native::NativeTagLibrary::shared().write(
                path, n, keys, values, mode, bytes, len, mime, rawN, rawKeys, rawValues);
            if (fake && fake->afterWrite) {
                native::NativeTagLibrary::shared().free(answer);
                return fake->afterWrite(path);
            }
            return answer;
        };
        f.picture = [](const char* path, unsigned char** out) -> int32_t {
            return native::NativeTagLibrary::shared().picture(path, out);
        };
        f.free = [](void* p) {
            if (FakeTagLibrary* fake = current()) ++fake->frees;
            std::free(p);
        };
        return f;
    }
};

}  // namespace orlun::test
