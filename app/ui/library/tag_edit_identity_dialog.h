#pragma once
// The question before songs in WAV, OGG or Opus are written: an edit changes the identity
// under which sync knows them. Answers IdentityPick::all ("Change"), IdentityPick::skipOdd
// ("Change the others only", offered only when the edit holds other songs too) or nothing
// (Cancel, dismissed). Thread: main thread.

#include "widgets/overlay_dialog.h"

namespace orlun {

class DeskButton;

class TagEditIdentityDialog : public OverlayDialog {
    Q_OBJECT
public:
    // The answers carried by finished(): the IdentityPick as an int.
    TagEditIdentityDialog(QWidget* context, int oddCount, bool hasPeers, int total);

    // The buttons left to right (Cancel, [Change the others only], Change).
    QList<DeskButton*> buttons() const noexcept { return _buttons; }
    // The texts shown, top to bottom (title, [count line], explanation).
    QStringList texts() const noexcept { return _texts; }

    static QString title();
    static QString countLine(int oddCount);
    static QString explanation(bool hasPeers);

private:
    QList<DeskButton*> _buttons;
    QStringList _texts;
};

}  // namespace orlun
