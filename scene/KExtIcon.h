#pragma once

#include "scene/KFileBytes.h"
#include "scene/KPeResource.h"

#include <QByteArray>
#include <QImage>
#include <QList>

// Frame kinds of an icon.
constexpr quint8 FrameKindNone = 0;   // no such frame, or its data cannot be read
constexpr quint8 FrameKindBitmap = 1; // a device-independent bitmap with its mask
constexpr quint8 FrameKindPng = 2;    // PNG-compressed

// What the frame ranking looks at.
struct TIconFrameInfo {
    quint8 Kind = FrameKindNone;
    qint32 Width = 0;    // rank width
    qint32 Height = 0;   // rank height (not used by the ranking)
    qint32 BitCount = 0; // rank colour depth
};

// One entry of an icon directory. In an icon file `Offset` is the frame's file offset; in a
// module's icon group it is the number of the icon resource holding the frame.
struct TIconDirEntry {
    quint8 Width = 0; // 0 stands for 256
    quint8 Height = 0;
    quint8 ColorCount = 0;
    quint8 Reserved = 0;
    quint16 Planes = 0;
    quint16 BitCount = 0;
    quint32 BytesInRes = 0;
    quint32 Offset = 0;
};

// The frames of one icon, their ranking and their decoding. The two readers below differ only
// in where the directory and a frame's bytes come from. Readers are made for one lookup, hold
// the file open (read-only) while they live, and are used on one thread.
//
// A reader spends at most MaxReadBytes and MaxReadSteps on its file, whatever the file's
// offsets, counts and names claim (GetBitmap included). A reader whose budget ran out gives no
// frames and no picture, so the item shows its system icon.
class TExtIcon {
public:
    virtual ~TExtIcon() = default;
    TExtIcon(const TExtIcon&) = delete;
    TExtIcon& operator=(const TExtIcon&) = delete;

    // Number of frames read; 0 when nothing could be read.
    int FrameCount() const { return int(frames.size()); }
    // Kind FrameKindNone for an index outside 0 .. FrameCount() - 1.
    TIconFrameInfo FrameInfo(int index) const;
    // The frame to use: the widest and deepest, the later of equal ones. A frame replaces the
    // choice only when it is at least as wide and at least as deep, so a wider frame with fewer
    // bits does not. Frames whose data cannot be read are passed over; -1 when none is left.
    int BestFrame() const;
    // The frame as a picture, or a null image; index -1 means BestFrame().
    QImage GetBitmap(int index = -1) const;

    // The largest frame the readers load, in bytes.
    static constexpr qint64 MaxFrameBytes = 16 * 1024 * 1024;
    // The budget of one reader: room for one frame of the largest size and as much again for
    // the directory, the resource tree and its names; steps enough for a module with tens of
    // thousands of resources (a real one walks a few thousand entries per group).
    static constexpr qint64 MaxReadBytes = 2 * MaxFrameBytes;
    static constexpr qint64 MaxReadSteps = 4'000'000;
    // What the reader has spent on its file so far (for tests and diagnostics).
    const TReadBudget& Budget() const { return src.Budget(); }

protected:
    TExtIcon() = default;
    explicit TExtIcon(TFileBytes source);
    // Opens the file as the source; false when it cannot be read.
    bool OpenSource(const QByteArray& fileName);
    // Whether the budget ran out; the reader then keeps no frames.
    bool BudgetSpent() const { return src.Budget().Spent; }

    struct TFrame {
        TIconDirEntry Entry;
        TIconFrameInfo Info;
    };
    virtual QByteArray FrameBytes(const TFrame& frame) const = 0;

    TFileBytes src;
    QList<TFrame> frames;
};

// Reader of an icon file: the 6-byte header (reserved, type, count), 16-byte entries, frames at
// the entries' offsets. A bitmap frame ranks by its entry's width byte as stored, so a
// 256-pixel bitmap frame (stored as 0) ranks 0 wide; a PNG frame ranks 256 wide and 64 deep.
class TExtIconFromIcon : public TExtIcon {
public:
    explicit TExtIconFromIcon(const QByteArray& fileName);
    explicit TExtIconFromIcon(TFileBytes source);

private:
    void ReadDirectory();
    QByteArray FrameBytes(const TFrame& frame) const override;
};

// Reader of one icon group inside a Windows program or library. `iconIndex` is the index of an
// icon location: a negative index -n asks for the group numbered n; 0 (or a number that is not
// found) for the group named "MAINICON" when there is one further down the list, else the
// first group; a positive index for the group at that position of the module's list. An index
// past the list gives no frames. A bitmap frame ranks by its bitmap's own width, so a
// 256-pixel bitmap frame ranks 256 wide here.
class TExtIconFromRes : public TExtIcon {
public:
    TExtIconFromRes(const QByteArray& fileName, int iconIndex);
    TExtIconFromRes(TFileBytes source, int iconIndex);

    // The most frames kept of one group. A group that lists more keeps its best-ranked
    // frames, in their order.
    static constexpr int MaxGroupFrames = 16;

    // The groups of the module as listed for the index rules ("-n" for numbers); for tests
    // and diagnostics.
    QStringList GroupNames() const;
    // The group chosen for the index, as listed; empty when none.
    QString GroupName() const { return groupName; }

private:
    void ReadGroup(int iconIndex);
    void ReadGroupFrames(int iconIndex);
    QByteArray FrameBytes(const TFrame& frame) const override;

    TPeResources pe;
    bool peOpen = false;
    QString groupName;
};
