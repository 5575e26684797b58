#pragma once
// The report after a tag edit in which at least one song could not be written: how many
// failed, how many were changed, and each failed song with the reason. One button, Close.
// Thread: main thread.

#include "library/track.h"
#include "widgets/overlay_dialog.h"
#include "tags/tag_edit.h"

namespace orlun {

class TagEditFailedDialog : public OverlayDialog {
    Q_OBJECT
public:
    TagEditFailedDialog(QWidget* context, TagEditResult<Track> result);

    const TagEditResult<Track>& result() const noexcept { return _result; }
    // Title and, when any song was written, the line about them.
    static QString title(int failed);
    static QString writtenLine(int written);

private:
    TagEditResult<Track> _result;
};

}  // namespace orlun
