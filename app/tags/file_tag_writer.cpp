#include "tags/file_tag_writer.h"

#include "core/async.h"

namespace orlun {

namespace {
std::shared_ptr<FileTagWriter>& slot() {
    static std::shared_ptr<FileTagWriter> writer;
    return writer;
}
}  // namespace

FileTagWriter::FileTagWriter(TagReplaceFunction replace, native::NativeTagLibrary* library)
    : _replace(std::move(replace)), _library(library) {}

// Plain functions that hand back the worker's task: the inputs are copied into the worker
// before anything is awaited, so the writer need not outlive the call.
QCoro::Task<TagValues> FileTagWriter::read(QString path) const {
    native::NativeTagLibrary* lib = _library;
    return runInWorker([path = std::move(path), lib] { return readTagValuesSync(path, true, *lib); });
}

QCoro::Task<> FileTagWriter::write(QString path, TagValues values) const {
    return runInWorker([path = std::move(path), values = std::move(values), replace = _replace,
                        lib = _library] { writeTagValuesSync(path, values, replace, *lib); });
}

std::shared_ptr<FileTagWriter> FileTagWriter::installed() { return slot(); }

void FileTagWriter::install(std::shared_ptr<FileTagWriter> writer) { slot() = std::move(writer); }

}  // namespace orlun
