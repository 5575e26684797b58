/*
 * Holds the fixed choices of the design page as lists of value, label and colours, and turns a
 * stored swatch value into a colour. Each list is a static local, built on the first call and then
 * shared, so callers may keep the reference while the program runs. The entries stand in the order
 * in which a caller that walks the list meets them.
 */
#include "ui/design/design_options.h"

namespace orlun {

namespace {

// Reads v as 0xAARRGGBB with its alpha: a value without the leading FF would be transparent.
QColor c(quint32 v) { return QColor::fromRgba(v); }
// stdBodyOptions() and djFinishOptions() copy this when first called, so neither may be called
// from another file's static initialiser, which could run before it is set.
const QColor kWhite = c(0xFFFFFFFF);

}  // namespace

const QList<DesignOption<StdBody>>& stdBodyOptions() {
    static const QList<DesignOption<StdBody>> list{
        {StdBody::auto_, QStringLiteral("見た目に合わせる"), c(0xFF1D2E47), kWhite},
        {StdBody::navy, QStringLiteral("ネイビー"), c(0xFF1D2E47), std::nullopt},
        {StdBody::black, QStringLiteral("ブラック"), c(0xFF1C1E22), std::nullopt},
        {StdBody::white, QStringLiteral("ホワイト"), c(0xFFF1F4FA), std::nullopt},
        {StdBody::silver, QStringLiteral("シルバー"), c(0xFFD4D9DF), std::nullopt},
        {StdBody::red, QStringLiteral("レッド"), c(0xFF962630), std::nullopt},
        {StdBody::sky, QStringLiteral("スカイ"), c(0xFF93D0EC), std::nullopt},
    };
    return list;
}

const QList<DesignOption<ModernBody>>& modernBodyOptions() {
    static const QList<DesignOption<ModernBody>> list{
        {ModernBody::yellow, QStringLiteral("イエロー"), c(0xFFF3C316), std::nullopt},
        {ModernBody::red, QStringLiteral("レッド"), c(0xFFE2434B), std::nullopt},
        {ModernBody::mint, QStringLiteral("ミント"), c(0xFF4FCFA9), std::nullopt},
        {ModernBody::sky, QStringLiteral("スカイ"), c(0xFF5BBCF0), std::nullopt},
        {ModernBody::white, QStringLiteral("ホワイト"), c(0xFFECEEF2), std::nullopt},
        {ModernBody::black, QStringLiteral("ブラック"), c(0xFF2B2E35), std::nullopt},
    };
    return list;
}

const QList<DesignOption<LcdColor>>& lcdColorOptions() {
    // Every entry here has a second colour, a dark one beside the light first.
    static const QList<DesignOption<LcdColor>> list{
        {LcdColor::warm, QStringLiteral("あたたかい灰色"), c(0xFFE0DBCD), c(0xFF141319)},
        {LcdColor::blue, QStringLiteral("青い光"), c(0xFFB3D1E3), c(0xFF07111D)},
        {LcdColor::white, QStringLiteral("白@液晶"), c(0xFFEFF1F0), c(0xFF16171B)},
    };
    return list;
}

const QList<DesignOption<WoodColor>>& woodColorOptions() {
    static const QList<DesignOption<WoodColor>> list{
        {WoodColor::oak, QStringLiteral("オーク"), c(0xFFC08A55), std::nullopt},
        {WoodColor::light, QStringLiteral("明るい木"), c(0xFFECD6AE), std::nullopt},
        {WoodColor::white, QStringLiteral("ホワイト"), c(0xFFF6F1E8), std::nullopt},
        {WoodColor::black, QStringLiteral("ブラック"), c(0xFF4A423C), std::nullopt},
        {WoodColor::blue, QStringLiteral("ブルー"), c(0xFF6F9DCF), std::nullopt},
        {WoodColor::green, QStringLiteral("グリーン"), c(0xFF7FB592), std::nullopt},
        {WoodColor::red, QStringLiteral("レッド"), c(0xFFD98B84), std::nullopt},
    };
    return list;
}

const QList<DesignOption<DjFinish>>& djFinishOptions() {
    static const QList<DesignOption<DjFinish>> list{
        {DjFinish::black, QStringLiteral("ブラック"), c(0xFF2C2F35), std::nullopt},
        {DjFinish::silver, QStringLiteral("シルバー"), c(0xFFCDD2D7), std::nullopt},
        {DjFinish::white, QStringLiteral("ホワイト"), kWhite, std::nullopt},
    };
    return list;
}

const QList<DesignSwatch>& designSwatches() {
    // Values above 0 are 0xAARRGGBB colours; 0, -1 and -2 are markers that swatchColor() handles
    // apart. A new marker must be negative, or it would be read as a colour.
    static const QList<DesignSwatch> list{
        {0, QStringLiteral("標準の青")},
        {0xFF2BD47E, QStringLiteral("緑")},
        {0xFFFFC83D, QStringLiteral("黄色")},
        {0xFFFF8A3D, QStringLiteral("オレンジ")},
        {0xFFFF4D5E, QStringLiteral("赤")},
        {0xFFFF5FB4, QStringLiteral("ピンク")},
        {0xFF9B6BFF, QStringLiteral("紫")},
        {0xFFE8EEF6, QStringLiteral("白@色")},
        {-1, QStringLiteral("ランダム")},
        {-2, QStringLiteral("自動@色")},
    };
    return list;
}

// The value must stay 64 bits wide: 0xFF2BD47E is 4281062526 here, but in a signed 32-bit integer
// it would be negative and pass for a marker.
std::optional<QColor> swatchColor(qint64 value, bool dark) {
    // The standard blue depends on the theme, so it is picked at call time and not stored in the
    // list.
    if (value == 0) return dark ? c(0xFF38B6FF) : c(0xFF1565D8);
    // Random and automatic have no single colour; the caller must handle nullopt.
    if (value < 0) return std::nullopt;
    return c(quint32(value));
}

}  // namespace orlun
