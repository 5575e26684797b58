#pragma once
// The native tag library liborlun_tags.so, loaded at the first call of one of its functions
// and kept for the rest of the process. Each exported function is looked up by name the
// first time it is used; without the library the application still starts and runs, only
// tag reads and writes through it fail.
//
// Where the library is looked for, in order: the path given to setPath() (only there, when
// set); the folder of the module that holds this code (the App library, or the program);
// the folder of the program; the dynamic linker's own search by file name; then the path
// the build names in ORLUN_TAGS_BUILD_PATH, when it names one.
//
// Thread: any. The functions are called from background workers, several at once; the
// load and the lookups happen once and are shared.

#include <QString>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <stdexcept>

namespace orlun::native {

// The library or one of its functions could not be found. Not a TagIoException: the tag
// writer treats it as an unexpected failure.
class TagLibraryLookupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The four exports of the native tag library.
struct TagLibraryFunctions {
    char* (*read)(const char* path) = nullptr;
    char* (*write)(const char* path, int32_t fieldCount, const char* const* keys,
                   const char* const* values, int32_t coverMode,
                   const unsigned char* coverBytes, int32_t coverLength, const char* coverMime,
                   int32_t rawCount, const char* const* rawKeys,
                   const char* const* rawValues) = nullptr;
    int32_t (*picture)(const char* path, unsigned char** out) = nullptr;
    void (*free)(void* p) = nullptr;
};

class NativeTagLibrary {
public:
    // A library loaded from `path` at first use; an empty path uses the search above.
    explicit NativeTagLibrary(QString path = {});
    // Functions given directly (tests use it to put a fake library in place). Missing
    // members raise TagLibraryLookupError when called.
    explicit NativeTagLibrary(const TagLibraryFunctions& functions);
    ~NativeTagLibrary();
    NativeTagLibrary(const NativeTagLibrary&) = delete;
    NativeTagLibrary& operator=(const NativeTagLibrary&) = delete;

    // The process-wide library that the tag writer uses by default.
    static NativeTagLibrary& shared();
    // Chooses where shared() loads the library from. Main thread, at start-up, before the
    // first tag operation; later calls have no effect once the library is loaded.
    static void setSharedPath(const QString& path);

    // Each resolves its export at first use. Throw TagLibraryLookupError when the library
    // or the export is missing.
    char* read(const char* path);
    char* write(const char* path, int32_t fieldCount, const char* const* keys,
                const char* const* values, int32_t coverMode, const unsigned char* coverBytes,
                int32_t coverLength, const char* coverMime, int32_t rawCount,
                const char* const* rawKeys, const char* const* rawValues);
    int32_t picture(const char* path, unsigned char** out);
    void free(void* p);

private:
    void* symbol(std::atomic<void*>& slot, const char* name);
    void* handle();

    QString _path;
    bool _fixed = false;  // functions were given; nothing is loaded
    std::once_flag _loadOnce;
    void* _handle = nullptr;
    std::string _loadError;
    std::atomic<void*> _read{nullptr};
    std::atomic<void*> _write{nullptr};
    std::atomic<void*> _picture{nullptr};
    std::atomic<void*> _free{nullptr};
};

}  // namespace orlun::native
