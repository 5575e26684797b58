#pragma once
// Random access to the bytes of a file or a buffer, for the readers of outside files
// (tags, embedded lyrics, fingerprints). Reads are positioned and bounded: a read past the
// end answers fewer bytes, never more than what exists, so callers can cap allocations by
// length().

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>

namespace orlun {

// ID3v2 unsynchronisation undone: every 0x00 that follows a 0xFF byte is dropped.
QByteArray undoUnsync(QByteArrayView bytes);

// Thread: any; one instance is used by one thread at a time.
class ByteSource {
public:
    virtual ~ByteSource() = default;

    // Length in bytes, fixed when the source was opened. Does not throw.
    virtual uint64_t length() const noexcept = 0;

    // Copies up to `count` bytes at `offset` into `dst` and answers how many were copied
    // (0 at or past the end). Throws std::filesystem::filesystem_error on an I/O failure.
    virtual size_t readAt(uint64_t offset, void* dst, size_t count) = 0;

    // Up to `count` bytes at `offset` (fewer near the end; empty past it). Allocates at
    // most the bytes that exist. Throws like readAt.
    QByteArray read(uint64_t offset, uint64_t count);
};

// A file opened read-only; closed by the destructor.
class FileByteSource final : public ByteSource {
public:
    // Throws std::filesystem::filesystem_error when the file cannot be opened or is not a
    // regular file.
    explicit FileByteSource(const QString& path);
    ~FileByteSource() override;
    FileByteSource(const FileByteSource&) = delete;
    FileByteSource& operator=(const FileByteSource&) = delete;

    uint64_t length() const noexcept override { return _length; }
    size_t readAt(uint64_t offset, void* dst, size_t count) override;

    // Tells the kernel that the file is read from start to end.
    void adviseSequential() noexcept;

private:
    int _fd = -1;
    uint64_t _length = 0;
    QString _path;
};

// Bytes in memory (tests, fuzz targets). The bytes must outlive the source.
class MemoryByteSource final : public ByteSource {
public:
    MemoryByteSource(const void* data, size_t size) noexcept
        : _data(static_cast<const char*>(data)), _size(size) {}
    explicit MemoryByteSource(const QByteArray& bytes) noexcept
        : MemoryByteSource(bytes.constData(), static_cast<size_t>(bytes.size())) {}

    uint64_t length() const noexcept override { return _size; }
    size_t readAt(uint64_t offset, void* dst, size_t count) noexcept override;

private:
    const char* _data;
    size_t _size;
};

}  // namespace orlun
