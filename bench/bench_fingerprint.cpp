// Audio fingerprint of a 200 MB MP3 against a plain SHA-256 of the same file computed in
// this process with the same library (OpenSSL, so the same CPU instructions) and the same
// reads (1 MiB positioned reads of a file opened the same way, read ahead advised), and
// the peak memory the fingerprint adds. The ratio is the fingerprint's own overhead: the
// layout detection, the split into audio and other bytes, and the second digest.

#include "bench_harness.h"
#include "core/byte_source.h"
#include "fingerprint/audio_fingerprint.h"

#include <openssl/evp.h>
#include <memory>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// An ID3v2 tag, MPEG frames (128 kbit/s, 417 bytes each) up to about `bytes`, and an ID3v1 tag.
void writeMp3(const QString& path, qint64 bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) std::abort();
    QByteArray tag("ID3\x03\x00\x00\x00\x00\x10\x00", 10);  // 2,048-byte body
    tag += QByteArray(2048, '\0');
    f.write(tag);
    QByteArray frame(417, Qt::Uninitialized);
    QByteArray block;
    uint32_t x = 12345;
    for (int i = 0; i < 2500; ++i) {
        for (char& c : frame) {
            x = x * 1103515245u + 12345u;
            c = char((x >> 16) & 0x7F);
        }
        frame[0] = char(0xFF);
        frame[1] = char(0xFB);
        frame[2] = char(0x90);
        frame[3] = 0;
        block += frame;
    }
    while (f.size() + block.size() < bytes) f.write(block);
    QByteArray v1 = QByteArray("TAG").leftJustified(128, '\0');
    f.write(v1);
}

// The baseline: SHA-256 of every byte of the file.
void plainSha256(const QString& path) {
    constexpr size_t kChunk = 1024 * 1024;
    orlun::FileByteSource file(path);
    file.adviseSequential();
    const auto buffer = std::make_unique<unsigned char[]>(kChunk);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (!ctx || EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) != 1) std::abort();
    for (uint64_t offset = 0; offset < file.length();) {
        const size_t got = file.readAt(offset, buffer.get(), kChunk);
        if (got == 0) break;
        EVP_DigestUpdate(ctx, buffer.get(), got);
        offset += got;
    }
    unsigned char digest[32];
    unsigned int n = 0;
    EVP_DigestFinal_ex(ctx, digest, &n);
    EVP_MD_CTX_free(ctx);
}

}  // namespace

int main() {
    QTemporaryDir dir;
    const QString path = dir.filePath("big.mp3");
    writeMp3(path, 200ll * 1000 * 1000);

    // A first call on a small file also pages in the crypto library's code and tables; the
    // 200 MB file is then measured on its own.
    const QString small = dir.filePath("small.mp3");
    writeMp3(small, 1000 * 1000);
    orlun::bench::resetPeakRss();
    const long coldBefore = orlun::bench::peakRssKiB();
    orlun::hashTrackFileSync(small);
    std::printf("fingerprint memory, first call (1 MB file, library loading included): %ld KiB\n",
                orlun::bench::peakRssKiB() - coldBefore);

    orlun::bench::resetPeakRss();
    const long before = orlun::bench::peakRssKiB();
    const orlun::TrackHashes h = orlun::hashTrackFileSync(path);
    const long grown = orlun::bench::peakRssKiB() - before;
    std::printf("fingerprint: %s, %s\n", qPrintable(h.toString()), qPrintable(h.fileHash));
    std::printf("fingerprint memory: peak resident size grew by %ld KiB (goal <= 2048 KiB)\n", grown);

    // Both sides read the file from the page cache (it was just written and read).
    const auto c = orlun::bench::compare([&] { orlun::hashTrackFileSync(path); },
                                         [&] { plainSha256(path); }, 5);
    orlun::bench::report("fingerprint of 200 MB vs in-process SHA-256 of the file", c, 1.15);
    return 0;
}
