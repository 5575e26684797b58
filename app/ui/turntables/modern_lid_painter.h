#pragma once
// The modern player's lid, in lid-layer coordinates (the design space before lidMatrix):
// the stadium with a round glass window over the label, its shadows (a second one moves down
// and left as the lid opens), rim light, the dark display panel and window, speaker holes,
// the power lamp in the accent colour and two keys. The display and the maker mark are drawn
// over it by their own painters. Thread: main thread.

#include <QSizeF>

#include "settings/setting_enums.h"

class QPainter;

namespace orlun {

struct ModernLidPainter {
    ModernBody body = ModernBody::yellow;
    bool dark = true;       // picks the lamp's accent
    double openness = 0;    // 0 closed ... 1 fully open

    bool operator==(const ModernLidPainter& o) const noexcept {
        return body == o.body && dark == o.dark && openness == o.openness;
    }
    bool operator!=(const ModernLidPainter& o) const noexcept { return !(*this == o); }

    void paint(QPainter& painter, QSizeF size) const;
    void draw(QPainter& painter) const;
};

}  // namespace orlun
