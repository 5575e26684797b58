#include "fingerprint/audio_fingerprint.h"

#include "core/byte_source.h"
#include "fingerprint/audio_layout.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace orlun {

using fingerprint::AudioLayout;
using fingerprint::AudioRange;

namespace {

constexpr size_t kChunkBytes = 1024 * 1024;

// A streaming SHA-256.
class Sha256 {
public:
    Sha256() : _ctx(EVP_MD_CTX_new()) {
        if (!_ctx || EVP_DigestInit_ex(_ctx.get(), EVP_sha256(), nullptr) != 1)
            throw std::runtime_error("SHA-256 is not available");
    }
    void add(const void* data, size_t size) {
        if (size > 0 && EVP_DigestUpdate(_ctx.get(), data, size) != 1)
            throw std::runtime_error("SHA-256 failed");
    }
    std::array<unsigned char, 32> close() {
        std::array<unsigned char, 32> digest{};
        unsigned int n = 0;
        if (EVP_DigestFinal_ex(_ctx.get(), digest.data(), &n) != 1 || n != digest.size())
            throw std::runtime_error("SHA-256 failed");
        return digest;
    }

private:
    struct Free {
        void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
    };
    std::unique_ptr<EVP_MD_CTX, Free> _ctx;
};

QString hexOf(const std::array<unsigned char, 32>& digest) {
    static constexpr char kHex[] = "0123456789abcdef";
    QString out(64, Qt::Uninitialized);
    for (size_t i = 0; i < digest.size(); ++i) {
        out[qsizetype(2 * i)] = QLatin1Char(kHex[digest[i] >> 4]);
        out[qsizetype(2 * i + 1)] = QLatin1Char(kHex[digest[i] & 15]);
    }
    return out;
}

// "f1|<length>|<start>-<end>,...|"
std::string layoutText(uint64_t length, const std::vector<AudioRange>& ranges) {
    std::string text = "f1|" + std::to_string(length) + "|";
    for (size_t i = 0; i < ranges.size(); ++i) {
        if (i > 0) text += ',';
        text += std::to_string(ranges[i].start) + "-" + std::to_string(ranges[i].end);
    }
    text += '|';
    return text;
}

// Feeds the bytes of [from, to) to the hasher in chunks; answers the offset reached (less
// than `to` when the file ended sooner).
uint64_t hashSpan(ByteSource& src, uint64_t from, uint64_t to, unsigned char* buf, size_t chunk,
                  Sha256& sha) {
    while (from < to) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(chunk, to - from));
        const size_t got = src.readAt(from, buf, want);
        if (got == 0) break;
        sha.add(buf, got);
        from += got;
    }
    return from;
}

}  // namespace

TrackHashes hashTrackFileSync(const QString& path) {
    FileByteSource file(path);
    file.adviseSequential();
    const uint64_t length = file.length();
    const AudioLayout layout = fingerprint::detectAudioLayout(file);
    // Never more than the file holds (most songs are far smaller than a chunk), and not
    // zeroed: every byte hashed is read into it first.
    const size_t chunk = static_cast<size_t>(std::clamp<uint64_t>(length, 1, kChunkBytes));
    const auto buffer = std::make_unique_for_overwrite<unsigned char[]>(chunk);

    // First pass: the whole file in order, the audio ranges into the audio hasher.
    Sha256 audio;
    uint64_t offset = 0;
    size_t next = 0;  // first range that may still overlap the chunk
    while (offset < length) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(chunk, length - offset));
        const size_t got = file.readAt(offset, buffer.get(), want);
        if (got == 0) break;
        const uint64_t chunkEnd = offset + got;
        for (size_t r = next; r < layout.ranges.size() && layout.ranges[r].start < chunkEnd; ++r) {
            const uint64_t from = std::max(layout.ranges[r].start, offset);
            const uint64_t to = std::min(layout.ranges[r].end, chunkEnd);
            if (from < to) audio.add(buffer.get() + (from - offset), to - from);
            if (layout.ranges[r].end <= chunkEnd) next = r + 1;
        }
        offset = chunkEnd;
    }
    const uint64_t reached = offset;
    const auto audioDigest = audio.close();

    // The file digest: the layout text, the audio digest, then every byte outside the audio
    // ranges in file order. Those bytes are read again here rather than kept from the first
    // pass, so memory stays at one buffer whatever their size.
    Sha256 whole;
    const std::string text = layoutText(length, layout.ranges);
    whole.add(text.data(), text.size());
    whole.add(audioDigest.data(), audioDigest.size());
    std::vector<AudioRange> gaps;
    uint64_t gapStart = 0;
    for (const AudioRange& range : layout.ranges) {
        if (gapStart < range.start) gaps.push_back({gapStart, std::min(range.start, reached)});
        gapStart = std::max(gapStart, range.end);
    }
    if (gapStart < reached) gaps.push_back({gapStart, reached});
    for (const AudioRange& gap : gaps) {
        if (gap.start < gap.end && hashSpan(file, gap.start, gap.end, buffer.get(), chunk, whole) < gap.end)
            break;  // the file ended sooner than in the first pass
    }

    TrackHashes out;
    out.audioHash = QStringLiteral("a1:") + hexOf(audioDigest);
    out.fileHash = QStringLiteral("f1:") + hexOf(whole.close());
    out.size = static_cast<int64_t>(length);
    out.format = layout.format;
    return out;
}

}  // namespace orlun
