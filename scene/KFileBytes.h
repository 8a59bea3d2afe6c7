#pragma once

#include <QByteArray>

// Read-only random access to the bytes of a file or of a buffer, for the picture readers.
// Every read is checked against the real size, so an offset or a length taken from the data
// itself can neither read past the end nor allocate more than the data holds.
class TFileBytes {
public:
    // An empty source (Size() 0).
    TFileBytes() = default;
    // The bytes of a buffer.
    explicit TFileBytes(QByteArray bytes);
    ~TFileBytes();
    TFileBytes(TFileBytes&& other) noexcept;
    TFileBytes& operator=(TFileBytes&& other) noexcept;
    TFileBytes(const TFileBytes&) = delete;
    TFileBytes& operator=(const TFileBytes&) = delete;

    // Opens a regular file for reading only (raw path bytes). Fifos, devices and folders are
    // refused without blocking, so a hostile name on the desktop cannot stall the caller.
    // Returns false (and leaves the source empty) when the file cannot be opened.
    bool Open(const QByteArray& path);

    bool IsOpen() const { return fd >= 0 || isBuffer; }
    qint64 Size() const { return size; }
    // Exactly `length` bytes at `offset`, or an empty array when they are not all there.
    QByteArray Read(qint64 offset, qint64 length) const;
    // Up to `length` bytes at `offset`: fewer at the end of the data, empty past it.
    QByteArray ReadUpTo(qint64 offset, qint64 length) const;

    // The largest single read any caller may ask for; longer reads fail.
    static constexpr qint64 MaxRead = 64 * 1024 * 1024;

private:
    void Close();

    int fd = -1;
    bool isBuffer = false;
    qint64 size = 0;
    QByteArray buffer;
};

// Little-endian fields of file formats, read from a byte array; 0 when out of range.
quint16 LeWord(const QByteArray& data, qsizetype at);
quint32 LeDword(const QByteArray& data, qsizetype at);
