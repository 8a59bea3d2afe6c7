// Feeds arbitrary bytes to the decoding of a hand-off message, as the first instance receives
// them from a second start: whole, and in the pieces a socket may deliver them in (each piece
// added to what came before, as the server does). Whatever the bytes and the pieces:
// - the outcome is the one the length field says: too short to hold it, over the limit, or
//   complete once 4 + length bytes are there, with exactly those bytes as the argument;
// - a longer prefix never takes back an outcome: complete stays complete with the same
//   argument, refused stays refused;
// - a complete argument sent again (EncodeHandOff) decodes to itself.
#include "platform/PrevInstance.h"

#include <QtEndian>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

using TStatus = THandOffMessage::TStatus;

// The outcome the message format gives for these bytes.
TStatus Expected(const QByteArray& bytes) {
    if (bytes.size() < 4)
        return TStatus::Incomplete;
    const quint32 length = qFromBigEndian<quint32>(bytes.constData());
    if (length > MaxHandOffBytes)
        return TStatus::Refused;
    return quint64(bytes.size()) >= 4 + quint64(length) ? TStatus::Complete : TStatus::Incomplete;
}

void Check(const QByteArray& bytes, const THandOffMessage& message) {
    if (message.Status != Expected(bytes))
        std::abort();
    if (message.Status != TStatus::Complete) {
        if (!message.Argument.isEmpty())
            std::abort();
        return;
    }
    const quint32 length = qFromBigEndian<quint32>(bytes.constData());
    if (message.Argument != QString::fromUtf8(bytes.mid(4, length)))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    // The first byte cuts the rest into pieces of 1 to 16 bytes (low nibble), the order of a
    // slow peer's writes; the remaining bytes are the stream.
    const int piece = (data[0] & 0x0F) + 1;
    const QByteArray stream(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    const THandOffMessage whole = DecodeHandOff(stream);
    Check(stream, whole);

    QByteArray received;
    THandOffMessage last;
    for (qsizetype at = 0; at < stream.size(); at += piece) {
        received += stream.mid(at, piece);
        const THandOffMessage now = DecodeHandOff(received);
        Check(received, now);
        if (last.Status != TStatus::Incomplete &&
            (now.Status != last.Status || now.Argument != last.Argument))
            std::abort();
        last = now;
    }
    if (last.Status != whole.Status || last.Argument != whole.Argument)
        std::abort();

    if (whole.Status == TStatus::Complete) {
        // Replacement characters for invalid UTF-8 can make the text up to three times the
        // bytes read, which for inputs of the fuzzer's size stays far below the limit.
        const QByteArray again = EncodeHandOff(whole.Argument);
        if (again.isEmpty())
            std::abort();
        const THandOffMessage back = DecodeHandOff(again);
        if (back.Status != TStatus::Complete || back.Argument != whole.Argument)
            std::abort();
    }
    return 0;
}
