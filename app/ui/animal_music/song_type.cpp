/*
 * Sorts a song into one of five types by running threshold rules on tempo, loudness and band
 * shares, and gives each type a text form. An input that is absent makes the rules that need it
 * fail, so a type always comes out.
 */
#include "ui/animal_music/song_type.h"

namespace orlun {

QString songTypeText(SongType type) {
    switch (type) {
        case SongType::fierce: return QStringLiteral("SongType.fierce");
        case SongType::groovy: return QStringLiteral("SongType.groovy");
        case SongType::calm: return QStringLiteral("SongType.calm");
        case SongType::sparkly: return QStringLiteral("SongType.sparkly");
        case SongType::heavyBass: return QStringLiteral("SongType.heavyBass");
    }
    return {};
}

SongType classifySong(std::optional<double> bpm, std::optional<double> loudness,
                      const std::optional<BandShares>& shares) noexcept {
    const double low = shares ? (*shares)[0] : 0;
    const double high = shares ? (*shares)[2] + (*shares)[3] : 0;
    double candidates[2];
    int count = 0;
    if (bpm) {
        // The half tempo goes through the whole rule list before the full one. At 170 BPM with a
        // low share of 0.6 and a high share of 0.1, 85 matches nothing without loudness, then 170
        // gives fierce.
        if (*bpm > 160) candidates[count++] = *bpm / 2;
        candidates[count++] = *bpm;
    }
    for (int i = 0; i < count; ++i) {
        const double v = candidates[i];
        if (v >= 130 && low >= 0.55) return SongType::fierce;
        if (v >= 100 && v < 130) return SongType::groovy;
        if (v < 100 && loudness && *loudness < -14) return SongType::calm;
        if (high >= 0.15) return SongType::sparkly;
        if (v < 100 && low >= 0.7) return SongType::heavyBass;
    }
    // Reached without a tempo or when no rule matched: 140 BPM with low 0.3 and high 0.1 ends as
    // groovy.
    return high >= 0.15 ? SongType::sparkly : SongType::groovy;
}

}  // namespace orlun
