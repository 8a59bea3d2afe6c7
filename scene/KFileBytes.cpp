/*
 * Serves range-checked reads from a file descriptor or an in-memory buffer and meters them against
 * a budget. Read goes through ReadUpTo, which checks the range, charges one step through Spend,
 * checks the byte allowance and only then fetches data. Open starts by closing, and closing resets
 * the budget, so limits have to be set after opening.
 */
#include "scene/KFileBytes.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TFileBytes::TFileBytes(QByteArray bytes)
    : isBuffer(true), size(bytes.size()), buffer(std::move(bytes)) {}

TFileBytes::~TFileBytes() {
    Close();
}

TFileBytes::TFileBytes(TFileBytes&& other) noexcept
    : fd(other.fd), isBuffer(other.isBuffer), size(other.size), buffer(std::move(other.buffer)),
      budget(other.budget) {
    // The descriptor has a single owner: left in place, it would be closed by the moved-from
    // object's destructor while this one still uses it.
    other.fd = -1;
    other.isBuffer = false;
    other.size = 0;
    other.budget = {};
}

TFileBytes& TFileBytes::operator=(TFileBytes&& other) noexcept {
    if (this != &other) {
        Close();
        fd = other.fd;
        isBuffer = other.isBuffer;
        size = other.size;
        buffer = std::move(other.buffer);
        budget = other.budget;
        other.fd = -1;
        other.isBuffer = false;
        other.size = 0;
        other.budget = {};
    }
    return *this;
}

void TFileBytes::Close() {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
    isBuffer = false;
    size = 0;
    buffer.clear();
    budget = {};
}

bool TFileBytes::Open(const QByteArray& path) {
    Close();
    if (path.isEmpty() || path.contains('\0'))
        return false;
    // O_NONBLOCK: opening a fifo for reading would otherwise wait for a writer.
    const int handle = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (handle < 0)
        return false;
    struct stat st {};
    // Checked on the open handle, not the path, so the type and size belong to the very file that
    // will be read.
    if (::fstat(handle, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(handle);
        return false;
    }
    fd = handle;
    size = st.st_size;
    return true;
}

void TFileBytes::SetBudget(qint64 maxBytes, qint64 maxSteps) {
    budget.MaxBytes = maxBytes;
    budget.MaxSteps = maxSteps;
}

bool TFileBytes::Spend(qint64 steps) const {
    if (budget.Spent)
        return false;
    // Subtracting avoids overflow near the default maximum. With a limit of 10 and 8 used, 3 steps
    // exceed the 2 left: the budget is spent and StepsUsed stays 8.
    if (steps > budget.MaxSteps - budget.StepsUsed) {
        budget.Spent = true;
        return false;
    }
    budget.StepsUsed += steps;
    return true;
}

QByteArray TFileBytes::ReadUpTo(qint64 offset, qint64 length) const {
    if (offset < 0 || length <= 0 || offset >= size || length > MaxRead)
        return {};
    // With size 100, offset 90 and length 20 this gives 10.
    const qint64 wanted = std::min(length, size - offset);
    // Paid before reading, so that a read the budget cannot afford takes no memory at all.
    if (!Spend(1))
        return {};
    if (wanted > budget.MaxBytes - budget.BytesUsed) {
        budget.Spent = true;
        return {};
    }
    if (isBuffer) {
        budget.BytesUsed += wanted;
        return buffer.mid(offset, wanted);
    }
    if (fd < 0)
        return {};
    QByteArray out(wanted, Qt::Uninitialized);
    qint64 done = 0;
    while (done < wanted) {
        const ssize_t n =
            ::pread(fd, out.data() + done, size_t(wanted - done), off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // the file shrank or cannot be read
        done += n;
    }
    out.truncate(done);
    budget.BytesUsed += done;
    return out;
}

QByteArray TFileBytes::Read(qint64 offset, qint64 length) const {
    QByteArray out = ReadUpTo(offset, length);
    // A short result is dropped but stays charged: those 10 bytes and the step still count.
    if (out.size() != length)
        return {};
    return out;
}

quint16 LeWord(const QByteArray& data, qsizetype at) {
    if (at < 0 || at + 2 > data.size())
        return 0;
    const auto* p = reinterpret_cast<const uchar*>(data.constData() + at);
    return quint16(p[0] | (p[1] << 8));
}

quint32 LeDword(const QByteArray& data, qsizetype at) {
    if (at < 0 || at + 4 > data.size())
        return 0;
    const auto* p = reinterpret_cast<const uchar*>(data.constData() + at);
    // Widened before shifting, because a top byte of 0x80 or more shifted by 24 would not fit a
    // signed int.
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}
