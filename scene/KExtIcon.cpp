/*
 * Reads the frames of an icon, either from an icon file or from an icon group in a module's
 * resources, and decodes a chosen one to a 32-bit picture. Construction only reads the directory
 * and the first bytes of each frame, filling the shared frames list with the stored entry and the
 * kind, size and depth derived from it. GetBitmap later picks a frame, has FrameBytes of the
 * concrete class fetch its data, and passes it to the PNG, bitmap or Qt decoder. All reads go
 * through src under a byte and step budget; a directory scan that spends it leaves no frames at
 * all.
 */
#include "scene/KExtIcon.h"

#include "scene/KGraphics.h"

#include <QBuffer>
#include <QImageReader>
#include <QStringList>

#include <algorithm>

namespace {

constexpr qint64 headBytes = 40; // a bitmap header, or enough to see the PNG signature
constexpr int maxBitmapEdge = 1024;

bool IsPng(const QByteArray& data) {
    // The length is explicit and covers just the first four bytes of the signature.
    return data.startsWith(QByteArrayView("\x89PNG", 4));
}

// A bitmap frame starts with a header of at least 40 bytes whose size field says so.
bool IsBitmapHead(const QByteArray& head) {
    if (head.size() < headBytes)
        return false;
    // 40 is the plain bitmap info header and 124 the largest (version 5). The older 12-byte header
    // is not accepted.
    const quint32 size = LeDword(head, 0);
    return size >= 40 && size <= 124;
}

quint8 FrameKind(const QByteArray& head) {
    if (IsPng(head))
        return FrameKindPng;
    if (IsBitmapHead(head))
        return FrameKindBitmap;
    return FrameKindNone;
}

// The 32-bit pixel for a little-endian blue, green, red triple.
QRgb Bgr(const uchar* p) {
    // Alpha stays 0 here; for frames without their own alpha it is settled by the mask step at the
    // end of DecodeBitmapFrame.
    return qRgba(p[2], p[1], p[0], 0);
}

// Decodes a bitmap frame: header, colour table, colour rows and mask rows, bottom row first,
// rows padded to 4 bytes (the header's height counts both sets of rows). Uncompressed frames
// of 1, 4, 8, 16, 24 and 32 bits; null for others.
QImage DecodeBitmapFrame(const QByteArray& data, const TIconDirEntry& entry) {
    // The caller has already checked the head, so the header size lies between 40 and 124 and the
    // fixed fields below are present.
    const quint32 headerSize = LeDword(data, 0);
    const qint32 width = qint32(LeDword(data, 4));
    // A stored height of 64 means 32 colour rows and 32 mask rows.
    const qint32 height = qint32(LeDword(data, 8)) / 2;
    if (width <= 0 || width > maxBitmapEdge || height <= 0 || height > maxBitmapEdge)
        return {};
    // Some headers leave the depth at 0; the directory entry then supplies it.
    int bitCount = LeWord(data, 14);
    if (bitCount == 0)
        bitCount = entry.BitCount;
    if (bitCount == 15)
        bitCount = 16;          // 5-5-5 in two bytes
    if (LeDword(data, 16) != 0) // only uncompressed rows
        return {};
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 &&
        bitCount != 32)
        return {};
    qint64 at = headerSize;
    QList<QRgb> palette;
    if (bitCount <= 8) {
        // The colours the header says it uses, else the full table for the depth.
        const quint32 full = 1u << bitCount;
        const quint32 used = LeDword(data, 32);
        // With 8 bits, a used count of 16 gives 16 colours, while 0 or anything above 256 gives
        // the full 256.
        const quint32 colours = (used > 0 && used <= full) ? used : full;
        // Each table entry takes four bytes, of which Bgr reads the first three.
        if (at + qint64(colours) * 4 > data.size())
            return {};
        for (quint32 i = 0; i < colours; ++i)
            palette.append(Bgr(reinterpret_cast<const uchar*>(data.constData() + at + i * 4)));
        at += qint64(colours) * 4;
    }
    // Rounds the row up to whole 32-bit units: 17 pixels at 4 bits are 68 bits, so 12 bytes. The
    // 64-bit arithmetic keeps the size check below from overflowing.
    const qint64 rowBytes = ((qint64(width) * bitCount + 31) / 32) * 4;
    if (at + rowBytes * height > data.size())
        return {};

    QImage picture(width, height, QImage::Format_ARGB32);
    if (picture.isNull())
        return {};
    bool anyAlpha = false;
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
    for (int y = 0; y < height; ++y) {
        // Rows are stored bottom first, so picture row 0 comes from stored row height - 1.
        const uchar* row = bytes + at + (height - 1 - y) * rowBytes;
        auto* out = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < width; ++x) {
            QRgb pixel = 0;
            switch (bitCount) {
            case 32:
                pixel = qRgba(row[x * 4 + 2], row[x * 4 + 1], row[x * 4], row[x * 4 + 3]);
                // One pixel with non-zero alpha is enough to treat the whole frame as having its
                // own alpha channel.
                anyAlpha = anyAlpha || row[x * 4 + 3] != 0;
                break;
            case 24:
                pixel = Bgr(row + x * 3);
                break;
            case 16: {
                // Five bits a channel, red highest, stretched to 0..255: 0x7C00 gives red 31 * 255
                // / 31 = 255 and no green or blue.
                const int v = row[x * 2] | (row[x * 2 + 1] << 8);
                pixel = qRgba(((v >> 10) & 31) * 255 / 31, ((v >> 5) & 31) * 255 / 31,
                              (v & 31) * 255 / 31, 0);
                break;
            }
            default: {
                // For 1, 4 and 8 bits the leftmost pixel sits in the highest bits. At 4 bits, x =
                // 0 shifts by 4 and x = 1 by 0, both within byte 0.
                const int perByte = 8 / bitCount;
                const int shift = 8 - bitCount * (x % perByte + 1);
                const int index = (row[x / perByte] >> shift) & ((1 << bitCount) - 1);
                // A short colour table can leave indices without an entry; those pixels become 0
                // instead of reading past the list.
                pixel = index < palette.size() ? palette[index] : 0;
                break;
            }
            }
            out[x] = pixel;
        }
    }
    // The mask rows follow directly after the colour rows.
    at += rowBytes * height;

    // A frame with its own alpha channel is drawn by that channel; many tools leave the
    // mask of such frames empty, and using it would turn the transparent background black.
    if (anyAlpha)
        return picture;

    // Mask rows hold one bit a pixel with the same 4-byte padding: 48 pixels take 8 bytes.
    const qint64 maskRowBytes = ((qint64(width) + 31) / 32) * 4;
    QImage mask(width, height, QImage::Format_ARGB32);
    // A mask that is only partly there counts as missing, so no row is read past the end of the
    // data.
    if (at + maskRowBytes * height > data.size()) {
        mask.fill(0xFF000000u); // no mask stored: every pixel shows
    } else {
        for (int y = 0; y < height; ++y) {
            const uchar* row = bytes + at + (height - 1 - y) * maskRowBytes;
            auto* out = reinterpret_cast<QRgb*>(mask.scanLine(y));
            // A set bit becomes white and a clear bit black, the same black that means "shows" in
            // the fill above.
            for (int x = 0; x < width; ++x)
                out[x] = (row[x / 8] >> (7 - x % 8)) & 1 ? 0xFFFFFFFFu : 0xFF000000u;
        }
    }
    ApplyMaskAlpha(picture, mask);
    return picture;
}

// A frame the decoder above does not know (compressed or bit-field rows, other headers):
// wrapped into a one-frame icon file and handed to Qt's icon reader.
QImage DecodeWithQt(const QByteArray& data, const TIconDirEntry& entry) {
    const qint32 width = qint32(LeDword(data, 4));
    const qint32 height = qint32(LeDword(data, 8));
    // The height here is the stored one, counting both sets of rows, hence the doubled limit.
    if (width <= 0 || width > maxBitmapEdge || height <= 0 || height > 2 * maxBitmapEdge)
        return {};
    QByteArray file;
    // 22 bytes are the 6-byte file header plus one 16-byte directory entry; the frame data starts
    // right behind them.
    file.reserve(22 + data.size());
    auto put16 = [&file](quint16 v) {
        file.append(char(v & 0xFF));
        file.append(char(v >> 8));
    };
    // Low half first, so that 32-bit values come out little-endian like the 16-bit ones.
    auto put32 = [&put16](quint32 v) {
        put16(quint16(v & 0xFFFF));
        put16(quint16(v >> 16));
    };
    put16(0); // reserved
    put16(1); // type: icon
    put16(1); // one frame
    file.append(char(entry.Width));
    file.append(char(entry.Height));
    file.append(char(entry.ColorCount));
    file.append(char(entry.Reserved));
    put16(entry.Planes);
    put16(entry.BitCount);
    put32(quint32(data.size())); // what is really there, whatever the directory claims
    put32(22);
    file.append(data);

    QBuffer buffer(&file);
    buffer.open(QIODevice::ReadOnly);
    // Naming the format makes Qt use its icon reader instead of detecting one from the content.
    QImageReader reader(&buffer, "ico");
    QImage icon = reader.read();
    if (icon.isNull())
        return {};
    // One byte cannot hold 256, so the directory stores 0 for it; the decoded picture's own size
    // is used then.
    const int w = entry.Width ? entry.Width : icon.width();
    const int h = entry.Height ? entry.Height : icon.height();
    return IconToBitmap32(icon, w, h);
}

// Chooses the decoder by the data itself, not by what the directory says. A bitmap that
// DecodeBitmapFrame turns down gets a second try through Qt; a PNG that fails does not.
QImage DecodeFrame(const QByteArray& data, const TIconDirEntry& entry) {
    if (IsPng(data)) {
        QImage picture;
        if (!PngToBitmap32(picture, data, 0))
            return {};
        return picture;
    }
    if (!IsBitmapHead(data))
        return {};
    QImage picture = DecodeBitmapFrame(data, entry);
    if (picture.isNull())
        picture = DecodeWithQt(data, entry);
    return picture;
}

// Positions outside the data read as 0, so a short entry yields zero fields.
quint8 ByteAt(const QByteArray& data, qsizetype at) {
    return at >= 0 && at < data.size() ? quint8(data[at]) : 0;
}

// The file and module layouts agree in their first 12 bytes. They differ in the last field: a file
// has a 32-bit data offset (16-byte entry), a module a 16-bit icon resource id (14-byte entry),
// and both land in Offset.
TIconDirEntry EntryAt(const QByteArray& dir, qsizetype at, bool inModule) {
    TIconDirEntry e;
    e.Width = ByteAt(dir, at);
    e.Height = ByteAt(dir, at + 1);
    e.ColorCount = ByteAt(dir, at + 2);
    e.Reserved = ByteAt(dir, at + 3);
    e.Planes = LeWord(dir, at + 4);
    e.BitCount = LeWord(dir, at + 6);
    e.BytesInRes = LeDword(dir, at + 8);
    e.Offset = inModule ? LeWord(dir, at + 12) : LeDword(dir, at + 12);
    return e;
}

} // namespace

// ---------------------------------------------------------------------------------------------

TIconFrameInfo TExtIcon::FrameInfo(int index) const {
    // An index out of range gives a default info instead of failing.
    if (index < 0 || index >= frames.size())
        return {};
    return frames[index].Info;
}

// Returns -1 when no frame has a known kind, which GetBitmap turns into a null picture.
int TExtIcon::BestFrame() const {
    int best = -1;
    TIconFrameInfo chosen;
    for (int i = 0; i < frames.size(); ++i) {
        const TIconFrameInfo& info = frames[i].Info;
        if (info.Kind == FrameKindNone)
            continue;
        // A later frame wins only if it is no worse in both width and depth, and ties go to the
        // later one. Of 16 px at 8 bits, 32 px at 32 bits and 48 px at 8 bits, the second is
        // chosen: the third is wider but shallower.
        if (best < 0 || (info.Width >= chosen.Width && info.BitCount >= chosen.BitCount)) {
            best = i;
            chosen = info;
        }
    }
    return best;
}

TExtIcon::TExtIcon(TFileBytes source) : src(std::move(source)) {
    src.SetBudget(MaxReadBytes, MaxReadSteps);
}

// Returns false when the file cannot be opened; the constructors then skip the directory and the
// icon simply has no frames.
bool TExtIcon::OpenSource(const QByteArray& fileName) {
    if (!src.Open(fileName))
        return false;
    src.SetBudget(MaxReadBytes, MaxReadSteps);
    return true;
}

QImage TExtIcon::GetBitmap(int index) const {
    // Only -1 asks for the best frame; other negative numbers give a null picture.
    if (index == -1)
        index = BestFrame();
    if (index < 0 || index >= frames.size() || frames[index].Info.Kind == FrameKindNone)
        return {};
    const QByteArray data = FrameBytes(frames[index]);
    if (data.isEmpty())
        return {};
    return DecodeFrame(data, frames[index].Entry);
}

// ---------------------------------------------------------------------------------------------

TExtIconFromIcon::TExtIconFromIcon(const QByteArray& fileName) {
    if (OpenSource(fileName))
        ReadDirectory();
}

TExtIconFromIcon::TExtIconFromIcon(TFileBytes source) : TExtIcon(std::move(source)) {
    ReadDirectory();
}

void TExtIconFromIcon::ReadDirectory() {
    const QByteArray header = src.Read(0, 6);
    // Accepts type 1, icons. Cursor files use the same layout with type 2 and are turned away.
    if (header.isEmpty() || LeWord(header, 0) != 0 || LeWord(header, 2) != 1)
        return;
    // Entries cut off by the end of a damaged file are left out.
    const qint64 count = std::min<qint64>(LeWord(header, 4), (src.Size() - 6) / 16);
    // A file of 70 bytes that claims 5 entries has room for (70 - 6) / 16 = 4, so count is 4 here.
    if (count <= 0)
        return;
    // A file that shrank since it was opened has fewer entries than its size promised.
    const QByteArray dir = src.Read(6, count * 16);
    if (dir.size() != count * 16)
        return;
    frames.reserve(count);
    for (qint64 i = 0; i < count; ++i) {
        TFrame frame;
        frame.Entry = EntryAt(dir, qsizetype(i * 16), false);
        // Only the head is read now; the frame's full data waits until GetBitmap asks for it.
        const QByteArray head = src.ReadUpTo(frame.Entry.Offset, headBytes);
        frame.Info.Kind = FrameKind(head);
        if (frame.Info.Kind == FrameKindPng) {
            // The directory's size is not used for PNG frames. They get fixed values, so that
            // BestFrame prefers them to bitmaps no wider than 256 and no deeper than 64.
            frame.Info.Width = frame.Info.Height = 256;
            frame.Info.BitCount = 64;
        } else {
            frame.Info.Width = frame.Entry.Width;
            frame.Info.Height = frame.Entry.Height;
            frame.Info.BitCount = frame.Entry.BitCount;
        }
        // Frames of unknown kind are kept as well, so that an index matches the position in the
        // directory.
        frames.append(frame);
    }
    // All or nothing: a scan that ran out of budget may have misjudged its last frames.
    if (BudgetSpent())
        frames.clear();
}

QByteArray TExtIconFromIcon::FrameBytes(const TFrame& frame) const {
    // The size in the directory is only a claim, so it is capped, and ReadUpTo is used because the
    // data may end earlier.
    return src.ReadUpTo(frame.Entry.Offset,
                        std::min<qint64>(frame.Entry.BytesInRes, MaxFrameBytes));
}

// ---------------------------------------------------------------------------------------------

TExtIconFromRes::TExtIconFromRes(const QByteArray& fileName, int iconIndex) {
    if (OpenSource(fileName))
        ReadGroup(iconIndex);
}

TExtIconFromRes::TExtIconFromRes(TFileBytes source, int iconIndex) : TExtIcon(std::move(source)) {
    ReadGroup(iconIndex);
}

QStringList TExtIconFromRes::GroupNames() const {
    QStringList names;
    // Without an opened resource tree there is nothing to list, and the result is empty.
    if (peOpen) {
        for (const TResName& n : pe.Names(RtGroupIcon))
            names.append(n.Text());
    }
    return names;
}

void TExtIconFromRes::ReadGroup(int iconIndex) {
    // The tree must be open before any Names or Locate call. The result is kept in peOpen for
    // GroupNames and FrameBytes.
    peOpen = pe.Open(src);
    if (!peOpen)
        return;
    ReadGroupFrames(iconIndex);
    // The group name goes together with the frames, so that a half-read group is not reported.
    if (BudgetSpent()) {
        frames.clear();
        groupName.clear();
    }
}

void TExtIconFromRes::ReadGroupFrames(int iconIndex) {
    const QList<TResName> groups = pe.Names(RtGroupIcon);
    if (groups.isEmpty())
        return;
    QStringList listed;
    for (const TResName& n : groups)
        listed.append(n.Text());

    // Zero and above is a position in the list. A negative number is looked up by its text, so -5
    // searches for a group listed as "-5".
    qsizetype i = iconIndex;
    if (i < 0)
        i = listed.indexOf(QString::number(iconIndex));
    // Index 0 and a negative number that is not listed both mean the main icon: the group MAINICON
    // if there is one, else the first group.
    if (i <= 0) {
        const qsizetype mainIcon = listed.indexOf(QStringLiteral("MAINICON"));
        i = mainIcon > 0 ? mainIcon : 0;
    }
    // A position past the last group leaves both the frames and the name empty.
    if (i >= groups.size())
        return;
    groupName = listed[i];

    TPeResources::TLocation where;
    if (!pe.Locate(RtGroupIcon, groups[i], where))
        return;
    // The group directory: 6-byte header, then 14-byte entries naming icon resources.
    const QByteArray dir = src.Read(where.Offset, std::min<qint64>(where.Size, 6 + 14 * 65535));
    // Real groups list a few dozen frames; a longer list is damage or a trap.
    constexpr qint64 maxListed = 256;
    // The smallest of the claimed count, the entries that fit and the limit. A directory of 90
    // bytes holds (90 - 6) / 14 = 6 entries.
    const qint64 count =
        std::min<qint64>({qint64(LeWord(dir, 4)), (dir.size() - 6) / 14, maxListed});
    // The budget is checked before each entry, so a long list stops early; ReadGroup then discards
    // what was collected.
    for (qint64 k = 0; k < count && !BudgetSpent(); ++k) {
        TFrame frame;
        frame.Entry = EntryAt(dir, qsizetype(6 + k * 14), true);
        TPeResources::TLocation frameAt;
        // In a module entry Offset holds the id of the icon resource. A frame whose resource is
        // not found is still appended, with its default info.
        if (pe.Locate(RtIcon, TResName::FromId(quint16(frame.Entry.Offset)), frameAt)) {
            const QByteArray head =
                src.Read(frameAt.Offset, std::min<qint64>(frameAt.Size, headBytes));
            frame.Info.Kind = FrameKind(head);
            if (frame.Info.Kind == FrameKindPng) {
                frame.Info.Width = frame.Info.Height = 256;
                frame.Info.BitCount = 64;
            } else if (frame.Info.Kind == FrameKindBitmap) {
                // The width serves for both sides, because the header's height counts the mask
                // rows too.
                frame.Info.Width = frame.Info.Height = qint32(LeDword(head, 4));
                frame.Info.BitCount = frame.Entry.BitCount;
            }
        }
        frames.append(frame);
    }

    if (frames.size() > MaxGroupFrames) {
        // Keep the best-ranked frames, in the order the group lists them.
        QList<int> order(frames.size());
        for (int k = 0; k < order.size(); ++k)
            order[k] = k;
        // Frames of a known kind come first, then wider ones, then deeper ones. The sort is
        // stable, so equal frames keep the group's order and the earlier ones survive the cut.
        std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
            const TIconFrameInfo& x = frames[a].Info;
            const TIconFrameInfo& y = frames[b].Info;
            if ((x.Kind == FrameKindNone) != (y.Kind == FrameKindNone))
                return y.Kind == FrameKindNone;
            if (x.Width != y.Width)
                return x.Width > y.Width;
            return x.BitCount > y.BitCount;
        });
        order.resize(MaxGroupFrames);
        // Sorting the surviving indices brings back the order of the group.
        std::sort(order.begin(), order.end());
        // Collected in a separate list because the indices refer to the unshortened frames.
        QList<TFrame> kept;
        for (int k : order)
            kept.append(frames[k]);
        frames = kept;
    }
}

QByteArray TExtIconFromRes::FrameBytes(const TFrame& frame) const {
    TPeResources::TLocation where;
    // The resource is located again by its id on each call, since the frame does not store its
    // place.
    if (!peOpen || !pe.Locate(RtIcon, TResName::FromId(quint16(frame.Entry.Offset)), where))
        return {};
    // Limits how much one frame may load, whatever size the resource states.
    return src.Read(where.Offset, std::min<qint64>(where.Size, MaxFrameBytes));
}
