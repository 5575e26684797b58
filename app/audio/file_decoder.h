#pragma once
// FileDecoder: one audio file decoded with FFmpeg into float samples at a chosen rate.
//
// The length is exact and known on opening: the decoded frame count after the decoder's
// skip and padding data (encoder delay, Opus pre-skip, MP4 edit lists, LAME padding), with
// AAC in MP4 clamped to the stream's duration (its padding is not trimmed). At the output
// rate a file gives exactly round(frames x outRate / fileRate) frames; read() may deliver a
// few more or fewer and the caller pads or cuts to outFrames().
//
// Only plain local files are opened: FFmpeg's protocols are limited to "file" and its
// demuxers to audio formats, so a path can never make FFmpeg fetch or open something else.
//
// Thread: any one thread at a time. Throws FormatException (message = FFmpeg's error text)
// when the file is missing, unreadable or not decodable audio.

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace orlun::audio {

class FileDecoder {
public:
    // Opens path for output at outRate Hz with outChannels (1 or 2) interleaved channels.
    // outRate 0 keeps the file's own rate.
    FileDecoder(const QString& path, int outRate, int outChannels = 2);
    ~FileDecoder();
    FileDecoder(const FileDecoder&) = delete;
    FileDecoder& operator=(const FileDecoder&) = delete;

    int fileRate() const noexcept;
    int outRate() const noexcept;
    int outChannels() const noexcept;
    // Exact frame count at the file's rate.
    int64_t fileFrames() const noexcept;
    // Exact frame count at the output rate: round(fileFrames x outRate / fileRate).
    int64_t outFrames() const noexcept;

    // Replaces out with the next interleaved output frames (possibly none). False at the end
    // of the stream, after the resampler's tail has been delivered. Damaged packets are
    // skipped; a read error ends the stream.
    bool read(std::vector<float>& out);
    // Writes up to maxFrames (> 0) next interleaved output frames to dst and answers how
    // many (at least one), or -1 at the end of the stream. A decoded frame that fits is
    // converted straight into dst; the rest of one that does not is kept for the next call.
    int read(float* dst, int maxFrames);

    // Repositions so that the next read() starts at output frame `frame` (clamped).
    void seekToOutFrame(int64_t frame);

private:
    struct Impl;
    std::unique_ptr<Impl> _d;
};

// Reads count mono samples of the file spread evenly over [startSeconds, endSeconds), at the
// file's own rate, without averaging (each value is the sample at its point). Parts of the
// span outside the file read as 0. Throws FormatException like FileDecoder.
std::vector<float> readMonoSamples(const QString& path, int64_t count, double startSeconds,
                                   double endSeconds);

}  // namespace orlun::audio
