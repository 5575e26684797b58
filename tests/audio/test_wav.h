#pragma once
// Small audio files written by tests: 16-bit, 24-bit or 32-bit float PCM WAV of given
// samples.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <vector>

namespace orlun::testing {

// Writes data (interleaved frames of `bits`-bit samples) as a WAV file; format 1 is integer
// PCM, 3 float.
inline void writeWavData(const QString& path, const QByteArray& data, int rate, int channels,
                         uint16_t bits, uint16_t format) {
    const uint16_t align = uint16_t(channels * bits / 8);
    const uint32_t byteRate = uint32_t(rate) * align;
    QByteArray out;
    auto u32 = [&](uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.append(reinterpret_cast<const char*>(&v), 2); };
    out.append("RIFF");
    u32(uint32_t(36 + data.size()));
    out.append("WAVEfmt ");
    u32(16);
    u16(format);
    u16(uint16_t(channels));
    u32(uint32_t(rate));
    u32(byteRate);
    u16(align);
    u16(bits);
    out.append("data");
    u32(uint32_t(data.size()));
    out.append(data);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(out) != out.size()) std::abort();
}

// Writes interleaved samples (channels per frame) as a WAV file; float32 or 16-bit PCM.
inline void writeWav(const QString& path, const std::vector<float>& samples, int rate,
                     int channels, bool asFloat = false) {
    QByteArray data;
    for (float s : samples) {
        if (asFloat) {
            data.append(reinterpret_cast<const char*>(&s), 4);
        } else {
            const auto v = int16_t(std::lround(std::clamp(s, -1.0f, 32767.0f / 32768.0f) * 32768.0f));
            data.append(reinterpret_cast<const char*>(&v), 2);
        }
    }
    writeWavData(path, data, rate, channels, asFloat ? 32 : 16, asFloat ? 3 : 1);
}

// Writes interleaved samples as a 24-bit PCM WAV file.
inline void writeWav24(const QString& path, const std::vector<float>& samples, int rate,
                       int channels) {
    QByteArray data;
    for (float s : samples) {
        const auto v = int32_t(std::lround(double(std::clamp(s, -1.0f, 1.0f)) * 8388607.0));
        const char bytes[3] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF)};
        data.append(bytes, 3);
    }
    writeWavData(path, data, rate, channels, 24, 1);
}

// Stereo frames of fn(frameIndex) on both channels.
inline std::vector<float> stereoOf(int64_t frames, const std::function<float(int64_t)>& fn) {
    std::vector<float> v(size_t(frames) * 2);
    for (int64_t i = 0; i < frames; ++i) v[size_t(2 * i)] = v[size_t(2 * i + 1)] = fn(i);
    return v;
}

inline std::function<float(int64_t)> sine(double freq, double amplitude, int rate) {
    return [=](int64_t n) { return float(amplitude * std::sin(2.0 * std::numbers::pi * freq * double(n) / rate)); };
}

// What a 16-bit file stores of a value, read back as float.
inline float pcm16(float s) {
    return float(std::lround(std::clamp(s, -1.0f, 32767.0f / 32768.0f) * 32768.0f)) / 32768.0f;
}

}  // namespace orlun::testing
