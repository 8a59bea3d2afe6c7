#pragma once

#include <QByteArray>

#include <limits>

// What a reader may spend on one file, and what it has spent so far. Bytes count every byte a
// read returned (everything a reader keeps came from a read, so they bound its memory too);
// steps count the reads and the entries and names a reader walks over. Once a read or a step
// would go past a limit the budget is spent for good: every later read comes back empty.
struct TReadBudget {
    qint64 MaxBytes = std::numeric_limits<qint64>::max();
    qint64 MaxSteps = std::numeric_limits<qint64>::max();
    qint64 BytesUsed = 0;
    qint64 StepsUsed = 0;
    bool Spent = false;
};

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
    // Up to `length` bytes at `offset`: fewer at the end of the data (or of a file that shrank
    // since it was opened), empty past it. Each read is a step of the budget and its bytes are
    // charged to it; a read the budget cannot pay for comes back empty.
    QByteArray ReadUpTo(qint64 offset, qint64 length) const;

    // Limits the reads and steps from now on (the source starts without limits); what was
    // spent so far stays counted.
    void SetBudget(qint64 maxBytes, qint64 maxSteps);
    // Charges `steps` steps of a reader's own work (entries walked over, names compared).
    // False once the budget is spent: the reader should stop and give nothing.
    bool Spend(qint64 steps) const;
    const TReadBudget& Budget() const { return budget; }

    // The largest single read any caller may ask for; longer reads fail.
    static constexpr qint64 MaxRead = 64 * 1024 * 1024;

private:
    void Close();

    int fd = -1;
    bool isBuffer = false;
    qint64 size = 0;
    QByteArray buffer;
    // Reads are const: the budget is the one thing they change.
    mutable TReadBudget budget;
};

// Little-endian fields of file formats, read from a byte array; 0 when out of range.
quint16 LeWord(const QByteArray& data, qsizetype at);
quint32 LeDword(const QByteArray& data, qsizetype at);
