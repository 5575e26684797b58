#pragma once
// The maker's mark as each player body carries it: placement, colouring and emboss colours
// of the standard plinth (accent colours), the DJ plinth and the modern lid (the emblem's own
// colours with a word colour by finish or body). The wood mark is WoodBase::mark().
// Thread: main thread (the standard mark reads the current glow colour).

#include "settings/setting_enums.h"
#include "ui/turntables/logo.h"

namespace orlun {

class PlayerMarks {
public:
    static Logo standard(bool dark);
    static Logo dj(DjFinish finish);
    static Logo modern(ModernBody body);
};

}  // namespace orlun
