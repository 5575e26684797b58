/*
 * Forwards tag calls to a shared library that is opened on demand. Each public call asks symbol()
 * for its address, which returns the cached slot or goes through handle() to load the library and
 * look the name up. The load runs under a once flag and its outcome, handle or error text, is kept
 * for later callers. An object built from given functions fills the slots up front and never
 * reaches the loader.
 */
#include "tags/native_tag_library.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <dlfcn.h>
#include <string>
#include <vector>

namespace orlun::native {

namespace {

constexpr const char* kFileName = "liborlun_tags.so";

// Guards _path between setSharedPath and the load. One mutex serves all instances.
std::mutex& pathMutex() {
    static std::mutex m;
    return m;
}

// The folder of the loaded module (App library or program) that holds this function.
QString ownModuleFolder() {
    Dl_info info{};
    // dladdr returns 0 on failure; the empty result makes handle() skip this folder.
    if (::dladdr(reinterpret_cast<void*>(&ownModuleFolder), &info) == 0 || !info.dli_fname)
        return {};
    return QFileInfo(QFile::decodeName(info.dli_fname)).absolutePath();
}

QString programFolder() {
    // canonicalPath follows the /proc link to the real executable and yields its folder.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
}

}  // namespace

NativeTagLibrary::NativeTagLibrary(QString path) : _path(std::move(path)) {}

// A null member leaves its slot null, and with _fixed set symbol() reports it as missing instead
// of loading a library.
NativeTagLibrary::NativeTagLibrary(const TagLibraryFunctions& functions) : _fixed(true) {
    _read = reinterpret_cast<void*>(functions.read);
    _write = reinterpret_cast<void*>(functions.write);
    _picture = reinterpret_cast<void*>(functions.picture);
    _free = reinterpret_cast<void*>(functions.free);
}

// The library stays loaded until the process ends: function addresses handed out may
// still be in use on workers.
NativeTagLibrary::~NativeTagLibrary() = default;

NativeTagLibrary& NativeTagLibrary::shared() {
    static NativeTagLibrary library;
    return library;
}

void NativeTagLibrary::setSharedPath(const QString& path) {
    std::lock_guard lock(pathMutex());
    // The path is read once, during the load, so a change after that has no effect.
    shared()._path = path;
}

void* NativeTagLibrary::handle() {
    // A failed dlopen also completes the once flag: the search is not repeated, and later calls
    // throw with the stored error text.
    std::call_once(_loadOnce, [this] {
        QString chosen;
        {
            std::lock_guard lock(pathMutex());
            // Copied so that the mutex is not held during dlopen, which runs the library's
            // initialisers.
            chosen = _path;
        }
        std::vector<QByteArray> candidates;
        if (!chosen.isEmpty()) {
            // A chosen path is the sole candidate, so a wrong one fails visibly instead of falling
            // back to another copy.
            candidates.push_back(QFile::encodeName(chosen));
        } else {
            for (const QString& folder : {ownModuleFolder(), programFolder()}) {
                if (folder.isEmpty()) continue;
                const QString file = folder + QLatin1Char('/') + QLatin1String(kFileName);
                if (QFileInfo::exists(file)) candidates.push_back(QFile::encodeName(file));
            }
            // A name without a slash makes dlopen use the linker's search path.
            candidates.push_back(QByteArray(kFileName));
#ifdef ORLUN_TAGS_BUILD_PATH
            // A build may name where it put the library (runs from the build tree).
            candidates.push_back(QByteArray(ORLUN_TAGS_BUILD_PATH));
#endif
        }
        for (const QByteArray& file : candidates) {
            // RTLD_NOW resolves the library's undefined symbols here, so an unusable candidate
            // fails while others can still be tried. RTLD_LOCAL keeps its symbols from serving
            // libraries loaded later.
            _handle = ::dlopen(file.constData(), RTLD_NOW | RTLD_LOCAL);
            if (_handle) return;
            // dlerror clears its message when called, so it is read once. Each failure overwrites
            // the last, leaving the error of the final candidate.
            const char* err = ::dlerror();
            _loadError = err ? err : "cannot load the native tag library";
        }
    });
    if (!_handle) throw TagLibraryLookupError("Native tag library not found: " + _loadError);
    return _handle;
}

void* NativeTagLibrary::symbol(std::atomic<void*>& slot, const char* name) {
    // The acquire load pairs with the release store below; once the slot is filled, calls take
    // neither the once flag nor a lookup.
    if (void* found = slot.load(std::memory_order_acquire)) return found;
    if (_fixed) throw TagLibraryLookupError(std::string("Native tag function missing: ") + name);
    void* lib = handle();
    void* found = ::dlsym(lib, name);
    if (!found) throw TagLibraryLookupError(std::string("Native tag function missing: ") + name);
    // A concurrent first lookup finds the same address; either store is fine.
    slot.store(found, std::memory_order_release);
    return found;
}

char* NativeTagLibrary::read(const char* path) {
    // The type comes from TagLibraryFunctions, so given and loaded functions share one signature.
    // dlsym checks only the name, so the export must match that declaration exactly.
    auto fn = reinterpret_cast<decltype(TagLibraryFunctions::read)>(symbol(_read, "ot_read"));
    return fn(path);
}

char* NativeTagLibrary::write(const char* path, int32_t fieldCount, const char* const* keys,
                              const char* const* values, int32_t coverMode,
                              const unsigned char* coverBytes, int32_t coverLength,
                              const char* coverMime, int32_t rawCount,
                              const char* const* rawKeys, const char* const* rawValues) {
    auto fn = reinterpret_cast<decltype(TagLibraryFunctions::write)>(symbol(_write, "ot_write"));
    return fn(path, fieldCount, keys, values, coverMode, coverBytes, coverLength, coverMime,
              rawCount, rawKeys, rawValues);
}

int32_t NativeTagLibrary::picture(const char* path, unsigned char** out) {
    auto fn = reinterpret_cast<decltype(TagLibraryFunctions::picture)>(
        symbol(_picture, "ot_picture"));
    return fn(path, out);
}

void NativeTagLibrary::free(void* p) {
    // Looked up separately from the other exports, so a library lacking one of them fails only
    // when that one is called.
    auto fn = reinterpret_cast<decltype(TagLibraryFunctions::free)>(symbol(_free, "ot_free"));
    fn(p);
}

}  // namespace orlun::native
