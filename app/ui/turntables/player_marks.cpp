/*
 * Fills in a Logo value for each player body: position, length, direction, colours and three
 * emboss colours. The functions only build values and share no state. The standard mark colours
 * its parts from the accent, while the other two set just the word colour and leave the remaining
 * colours at Logo's defaults.
 */
#include "ui/turntables/player_marks.h"

#include "ui/nowplaying/turntable_paint.h"
#include "ui/turntables/body_paint.h"

namespace orlun {

Logo PlayerMarks::standard(bool dark) {
    const Acc a = acc(dark);
    Logo logo;
    logo.x = 378;
    logo.y = 300;
    logo.length = 76;
    logo.vertical = true;
    logo.right = a.light;
    logo.left = a.base;
    // The main colour takes the lighter accent on a dark plinth and the base accent on a light
    // one, to stand out from either.
    logo.main = dark ? a.light : a.base;
    logo.emboss = dark ? std::array<QColor, 3>{rgbAlpha(0, 0, 0, 0.34), rgbAlpha(150, 200, 255, 0.13),
                                               rgbAlpha(0, 0, 0, 0.5)}
                       : std::array<QColor, 3>{rgbAlpha(60, 80, 120, 0.13),
                                               rgbAlpha(255, 255, 255, 0.95),
                                               rgbAlpha(40, 60, 100, 0.22)};
    return logo;
}

Logo PlayerMarks::dj(DjFinish finish) {
    const bool black = finish == DjFinish::black;
    Logo logo;
    logo.x = 344;
    logo.y = 300;
    logo.length = 76;
    logo.vertical = true;
    // Light word on the black finish, dark word otherwise; the emboss strengths switch with it.
    logo.word = argb(black ? 0xFFE6EBF2 : 0xFF2A2F36);
    logo.emboss = black ? std::array<QColor, 3>{rgbAlpha(0, 0, 0, 0.42), rgbAlpha(255, 255, 255, 0.12),
                                                rgbAlpha(0, 0, 0, 0.55)}
                        : std::array<QColor, 3>{rgbAlpha(0, 0, 0, 0.18), rgbAlpha(255, 255, 255, 0.8),
                                                rgbAlpha(0, 0, 0, 0.28)};
    return logo;
}

Logo PlayerMarks::modern(ModernBody body) {
    Logo logo;
    logo.x = 268;
    // This y lies in the strip between the display panel's lower edge at 246 and the lid's edge at
    // 276, which is why this mark runs horizontally.
    logo.y = 252;
    logo.length = 84;
    logo.vertical = false;
    logo.word = argb(body == ModernBody::black ? 0xFFE6EBF2 : 0xFF1D2B4F);
    logo.emboss = {rgbAlpha(0, 0, 0, 0.22), rgbAlpha(255, 255, 255, 0.55), rgbAlpha(0, 0, 0, 0.3)};
    return logo;
}

}  // namespace orlun
