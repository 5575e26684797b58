#pragma once
// The tag file service: reads a song's editable values and writes changed values safely,
// each call in a background worker of its own (tag_write_sync.h has the steps).
//
// Thread: main thread (the returned tasks resume there). The application creates one at
// start-up with replaceKeepingAttributes and installs it; the tag editor is offered only while one is
// installed.

#include "tags/native_tag_library.h"
#include "tags/tag_values.h"
#include "tags/tag_write_sync.h"

#include <QString>
#include <memory>

#include <qcoro/qcorotask.h>

namespace orlun {

class FileTagWriter {
public:
    explicit FileTagWriter(TagReplaceFunction replace,
                           native::NativeTagLibrary* library = &native::NativeTagLibrary::shared());

    // readTagValuesSync with the cover, in a worker. Throws what it throws.
    QCoro::Task<TagValues> read(QString path) const;
    // writeTagValuesSync with this writer's replace function, in a worker. Throws what it
    // throws (TagWriteError, or an unexpected error the caller classifies).
    QCoro::Task<> write(QString path, TagValues values) const;

    // The process-wide writer; nullptr until one is installed.
    static std::shared_ptr<FileTagWriter> installed();
    static void install(std::shared_ptr<FileTagWriter> writer);

private:
    TagReplaceFunction _replace;
    native::NativeTagLibrary* _library;
};

}  // namespace orlun
