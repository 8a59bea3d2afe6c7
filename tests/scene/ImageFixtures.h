#pragma once

// Builders of small picture files for the icon reader tests: PNG streams of every colour type,
// device-independent bitmap frames, icon files, and Windows modules (PE32 and PE32+) holding
// icon groups. Everything is made in memory from the format's own layout.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QList>
#include <QString>

#include <zlib.h>

#include <algorithm>

namespace imagefixtures {

inline void Put8(QByteArray& b, int v) {
    b.append(char(v & 0xFF));
}
inline void Put16(QByteArray& b, int v) {
    Put8(b, v);
    Put8(b, v >> 8);
}
inline void Put32(QByteArray& b, quint32 v) {
    Put16(b, int(v & 0xFFFF));
    Put16(b, int(v >> 16));
}
inline void Put32Be(QByteArray& b, quint32 v) {
    Put8(b, int(v >> 24));
    Put8(b, int(v >> 16));
    Put8(b, int(v >> 8));
    Put8(b, int(v));
}
inline void Set16(QByteArray& b, qsizetype at, int v) {
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
}
inline void Set32(QByteArray& b, qsizetype at, quint32 v) {
    Set16(b, at, int(v & 0xFFFF));
    Set16(b, at + 2, int(v >> 16));
}

// ---- PNG ------------------------------------------------------------------------------------

inline void PngChunk(QByteArray& png, const char* type, const QByteArray& body) {
    Put32Be(png, quint32(body.size()));
    QByteArray typed(type, 4);
    typed += body;
    png += typed;
    Put32Be(png, quint32(crc32(0, reinterpret_cast<const Bytef*>(typed.constData()),
                               uInt(typed.size()))));
}

// A PNG of the given colour type (0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA) and bit
// depth from raw rows (without filter bytes), with optional PLTE and tRNS chunk bodies.
inline QByteArray BuildPng(int width, int height, int colourType, int bitDepth,
                           const QByteArray& rows, const QByteArray& plte = {},
                           const QByteArray& trns = {}) {
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray ihdr;
    Put32Be(ihdr, quint32(width));
    Put32Be(ihdr, quint32(height));
    Put8(ihdr, bitDepth);
    Put8(ihdr, colourType);
    Put8(ihdr, 0);
    Put8(ihdr, 0);
    Put8(ihdr, 0);
    PngChunk(png, "IHDR", ihdr);
    if (!plte.isEmpty())
        PngChunk(png, "PLTE", plte);
    if (!trns.isEmpty())
        PngChunk(png, "tRNS", trns);
    const qsizetype rowBytes = height ? rows.size() / height : 0;
    QByteArray raw;
    for (int y = 0; y < height; ++y) {
        raw.append('\0');
        raw.append(rows.mid(y * rowBytes, rowBytes));
    }
    uLongf size = compressBound(uLong(raw.size()));
    QByteArray packed(qsizetype(size), '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &size,
             reinterpret_cast<const Bytef*>(raw.constData()), uLong(raw.size()));
    packed.truncate(qsizetype(size));
    PngChunk(png, "IDAT", packed);
    PngChunk(png, "IEND", {});
    return png;
}

// An RGBA PNG of a picture, written by Qt.
inline QByteArray PngOf(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.convertToFormat(QImage::Format_ARGB32).save(&buffer, "PNG");
    return bytes;
}

// ---- Bitmap frames --------------------------------------------------------------------------

// A bitmap frame (header, colour table, colour rows, mask rows, bottom row first) of a
// picture at a bit count of 1, 4, 8, 16, 24 or 32. The mask is set where the picture's alpha
// is 0. With keepAlpha false a 32-bit frame stores alpha 0 everywhere; with withMask false the
// mask rows are left out.
inline QByteArray Dib(const QImage& source, int bitCount, bool keepAlpha = true,
                      bool withMask = true) {
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const int w = image.width();
    const int h = image.height();
    QList<QRgb> palette;
    if (bitCount <= 8) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const QRgb c = image.pixel(x, y) | 0xFF000000u;
                if (qAlpha(image.pixel(x, y)) != 0 && !palette.contains(c))
                    palette.append(c);
            }
        while (palette.size() < (1 << bitCount))
            palette.append(0xFF000000u);
    }
    QByteArray d;
    Put32(d, 40);
    Put32(d, quint32(w));
    Put32(d, quint32(2 * h));
    Put16(d, 1);
    Put16(d, bitCount);
    Put32(d, 0); // uncompressed
    Put32(d, 0);
    Put32(d, 0);
    Put32(d, 0);
    Put32(d, 0); // colours used: all
    Put32(d, 0);
    for (QRgb c : palette) {
        Put8(d, qBlue(c));
        Put8(d, qGreen(c));
        Put8(d, qRed(c));
        Put8(d, 0);
    }
    const int stride = ((w * bitCount + 31) / 32) * 4;
    for (int y = h - 1; y >= 0; --y) {
        QByteArray row(stride, '\0');
        for (int x = 0; x < w; ++x) {
            const QRgb c = image.pixel(x, y);
            switch (bitCount) {
            case 32:
                row[x * 4] = char(qBlue(c));
                row[x * 4 + 1] = char(qGreen(c));
                row[x * 4 + 2] = char(qRed(c));
                row[x * 4 + 3] = char(keepAlpha ? qAlpha(c) : 0);
                break;
            case 24:
                row[x * 3] = char(qBlue(c));
                row[x * 3 + 1] = char(qGreen(c));
                row[x * 3 + 2] = char(qRed(c));
                break;
            case 16: {
                const int v = ((qRed(c) >> 3) << 10) | ((qGreen(c) >> 3) << 5) | (qBlue(c) >> 3);
                row[x * 2] = char(v & 0xFF);
                row[x * 2 + 1] = char(v >> 8);
                break;
            }
            default: {
                // Masked pixels take entry 0: their colour never shows.
                const int index = std::max(0, int(palette.indexOf(c | 0xFF000000u)));
                const int perByte = 8 / bitCount;
                const int shift = 8 - bitCount * (x % perByte + 1);
                row[x / perByte] = char(uchar(row[x / perByte]) | (index << shift));
                break;
            }
            }
        }
        d += row;
    }
    if (withMask) {
        const int maskStride = ((w + 31) / 32) * 4;
        for (int y = h - 1; y >= 0; --y) {
            QByteArray row(maskStride, '\0');
            for (int x = 0; x < w; ++x)
                if (qAlpha(image.pixel(x, y)) == 0)
                    row[x / 8] = char(uchar(row[x / 8]) | (0x80 >> (x % 8)));
            d += row;
        }
    }
    return d;
}

// ---- Icon files -----------------------------------------------------------------------------

struct IconFrame {
    int Width = 0; // 256 is stored as 0
    int Height = 0;
    int BitCount = 0;
    QByteArray Data;
    int ColourCount = 0;
};

inline IconFrame DibFrame(const QImage& image, int bitCount, bool keepAlpha = true) {
    return {image.width(), image.height(), bitCount, Dib(image, bitCount, keepAlpha),
            bitCount < 8 ? (1 << bitCount) : 0};
}
inline IconFrame PngFrame(const QImage& image) {
    return {image.width(), image.height(), 32, PngOf(image), 0};
}

inline void PutEntryHead(QByteArray& b, const IconFrame& f) {
    Put8(b, f.Width >= 256 ? 0 : f.Width);
    Put8(b, f.Height >= 256 ? 0 : f.Height);
    Put8(b, f.ColourCount);
    Put8(b, 0);
    Put16(b, 1);
    Put16(b, f.BitCount);
    Put32(b, quint32(f.Data.size()));
}

inline QByteArray BuildIco(const QList<IconFrame>& frames) {
    QByteArray ico;
    Put16(ico, 0);
    Put16(ico, 1);
    Put16(ico, int(frames.size()));
    quint32 offset = 6 + 16 * quint32(frames.size());
    for (const IconFrame& f : frames) {
        PutEntryHead(ico, f);
        Put32(ico, offset);
        offset += quint32(f.Data.size());
    }
    for (const IconFrame& f : frames)
        ico += f.Data;
    return ico;
}

// ---- Windows modules ------------------------------------------------------------------------

// A resource named by a number or by a text.
struct ResName {
    bool Named = false;
    quint16 Id = 0;
    QString Name;
};
inline ResName Num(quint16 id) {
    return {false, id, {}};
}
inline ResName Named(const QString& name) {
    return {true, 0, name};
}

struct IconGroup {
    ResName Name;
    QList<IconFrame> Frames;
};

struct ModuleResource {
    ResName Name;
    QByteArray Data;
};

// A module whose one section is the resource section `rsrc` (padded to 512 bytes), loaded at
// 0x1000, of which the first `used` bytes are the resource tree and data. Offsets inside the
// tree are from the section's start; data entries hold addresses (0x1000 + offset).
inline QByteArray PeWithResourceSection(bool pe64, QByteArray rsrc, quint32 used) {
    constexpr quint32 sectionRva = 0x1000;
    constexpr quint32 sectionFile = 0x400;
    rsrc.resize((rsrc.size() + 0x1FF) & ~qsizetype(0x1FF), '\0');
    const int optionalSize = pe64 ? 240 : 224;
    QByteArray pe(sectionFile, '\0');
    pe[0] = 'M';
    pe[1] = 'Z';
    Set32(pe, 0x3C, 0x40);
    pe.replace(0x40, 4, QByteArray("PE\0\0", 4));
    const qsizetype coff = 0x44;
    Set16(pe, coff, pe64 ? 0x8664 : 0x14C);
    Set16(pe, coff + 2, 1);
    Set16(pe, coff + 16, optionalSize);
    Set16(pe, coff + 18, 0x2102);
    const qsizetype opt = coff + 20;
    Set16(pe, opt, pe64 ? 0x20B : 0x10B);
    Set32(pe, opt + 32, 0x1000);
    Set32(pe, opt + 36, 0x200);
    Set32(pe, opt + 56, sectionRva + quint32(rsrc.size()));
    Set32(pe, opt + 60, sectionFile);
    const qsizetype dirs = opt + (pe64 ? 108 : 92);
    Set32(pe, dirs, 16);
    Set32(pe, dirs + 4 + 2 * 8, sectionRva);
    Set32(pe, dirs + 4 + 2 * 8 + 4, used);
    const qsizetype section = opt + optionalSize;
    pe.replace(section, 5, QByteArray(".rsrc"));
    Set32(pe, section + 8, used);
    Set32(pe, section + 12, sectionRva);
    Set32(pe, section + 16, quint32(rsrc.size()));
    Set32(pe, section + 20, sectionFile);
    Set32(pe, section + 36, 0x40000040u);
    return pe + rsrc;
}

// A module with one resource section holding the given resources by type, entries in the
// order given (a resource compiler sorts names first, then numbers ascending).
inline QByteArray BuildPeResources(bool pe64,
                                   const QList<QPair<int, QList<ModuleResource>>>& types) {
    constexpr quint32 sectionRva = 0x1000;
    // Layout of the resource section: root, type directories, language directories, data
    // entries, name strings, data.
    quint32 at = 16 + 8 * quint32(types.size());
    QList<quint32> typeDirAt;
    for (const auto& t : types) {
        typeDirAt.append(at);
        at += 16 + 8 * quint32(t.second.size());
    }
    QList<QList<quint32>> langAt, entryAt, nameAt, dataAt;
    for (const auto& t : types) {
        QList<quint32> l;
        for (qsizetype i = 0; i < t.second.size(); ++i) {
            l.append(at);
            at += 24;
        }
        langAt.append(l);
    }
    for (const auto& t : types) {
        QList<quint32> e;
        for (qsizetype i = 0; i < t.second.size(); ++i) {
            e.append(at);
            at += 16;
        }
        entryAt.append(e);
    }
    for (const auto& t : types) {
        QList<quint32> n;
        for (const ModuleResource& r : t.second) {
            n.append(at);
            if (r.Name.Named)
                at += 2 + 2 * quint32(r.Name.Name.size());
        }
        nameAt.append(n);
    }
    for (const auto& t : types) {
        QList<quint32> d;
        for (const ModuleResource& r : t.second) {
            at = (at + 3) & ~3u;
            d.append(at);
            at += quint32(r.Data.size());
        }
        dataAt.append(d);
    }
    QByteArray rsrc(qsizetype((at + 0x1FF) & ~0x1FFu), '\0');
    auto dirHead = [&rsrc](quint32 where, int named, int ids) {
        Set16(rsrc, where + 12, named);
        Set16(rsrc, where + 14, ids);
    };
    dirHead(0, 0, int(types.size()));
    for (qsizetype t = 0; t < types.size(); ++t) {
        Set32(rsrc, 16 + 8 * t, quint32(types[t].first));
        Set32(rsrc, 16 + 8 * t + 4, 0x80000000u | typeDirAt[t]);
        int named = 0;
        for (const ModuleResource& r : types[t].second)
            named += r.Name.Named ? 1 : 0;
        dirHead(typeDirAt[t], named, int(types[t].second.size()) - named);
        for (qsizetype i = 0; i < types[t].second.size(); ++i) {
            const ModuleResource& r = types[t].second[i];
            const quint32 entry = typeDirAt[t] + 16 + 8 * quint32(i);
            Set32(rsrc, entry, r.Name.Named ? 0x80000000u | nameAt[t][i] : r.Name.Id);
            Set32(rsrc, entry + 4, 0x80000000u | langAt[t][i]);
            dirHead(langAt[t][i], 0, 1);
            Set32(rsrc, langAt[t][i] + 16, 0x409);
            Set32(rsrc, langAt[t][i] + 20, entryAt[t][i]);
            Set32(rsrc, entryAt[t][i], sectionRva + dataAt[t][i]);
            Set32(rsrc, entryAt[t][i] + 4, quint32(r.Data.size()));
            if (r.Name.Named) {
                Set16(rsrc, nameAt[t][i], int(r.Name.Name.size()));
                for (qsizetype c = 0; c < r.Name.Name.size(); ++c)
                    Set16(rsrc, nameAt[t][i] + 2 + 2 * c, r.Name.Name[c].unicode());
            }
            rsrc.replace(dataAt[t][i], r.Data.size(), r.Data);
        }
    }
    return PeWithResourceSection(pe64, rsrc, at);
}

// A module whose icon groups hold the given frames; icon resources are numbered from 1 in
// the order of the groups and their frames.
inline QByteArray BuildPe(bool pe64, const QList<IconGroup>& groups) {
    QList<ModuleResource> icons;
    QList<ModuleResource> groupResources;
    quint16 next = 1;
    for (const IconGroup& g : groups) {
        QByteArray dir;
        Put16(dir, 0);
        Put16(dir, 1);
        Put16(dir, int(g.Frames.size()));
        for (const IconFrame& f : g.Frames) {
            PutEntryHead(dir, f);
            Put16(dir, next);
            icons.append({Num(next), f.Data});
            ++next;
        }
        groupResources.append({g.Name, dir});
    }
    return BuildPeResources(pe64, {{3, icons}, {14, groupResources}});
}

// ---- Pictures -------------------------------------------------------------------------------

// A w x h picture of one colour (with alpha), with a transparent top-left pixel.
inline QImage Solid(int w, int h, QRgb colour, bool transparentCorner = true) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(colour);
    if (transparentCorner)
        image.setPixel(0, 0, 0);
    return image;
}

inline bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// ---- Hostile modules ------------------------------------------------------------------------

// Resource types of the format: icons and icon groups.
constexpr quint32 RtIconType = 3;
constexpr quint32 RtGroupType = 14;

// Resource trees that are small on disk but make a reader that follows every entry do
// enormous work. Offsets are from the resource section's start; a directory is a 16-byte head
// (named count at 12, numbered count at 14) followed by 8-byte entries (name, data); the high
// bit of an entry's data field marks a subdirectory.
struct CraftedTree {
    QByteArray Section;
    quint32 At = 0; // the end of what was written so far

    quint32 Directory(int named, int ids) {
        const quint32 where = At;
        Section.resize(where + 16 + 8 * (named + ids), '\0');
        Set16(Section, where + 12, named);
        Set16(Section, where + 14, ids);
        At = quint32(Section.size());
        return where;
    }
    void Entry(quint32 directory, int index, quint32 name, quint32 data) {
        Set32(Section, directory + 16 + 8 * index, name);
        Set32(Section, directory + 16 + 8 * index + 4, data);
    }
    // A language directory with one data entry for `data` (placed after it).
    quint32 Resource(const QByteArray& data) {
        const quint32 languages = Directory(0, 1);
        const quint32 dataEntry = At;
        Section.resize(dataEntry + 16, '\0');
        const quint32 bytes = (dataEntry + 16 + 3) & ~3u;
        Section.resize(bytes, '\0');
        Section += data;
        Entry(languages, 0, 0x409, dataEntry);
        Set32(Section, dataEntry, 0x1000 + bytes);
        Set32(Section, dataEntry + 4, quint32(data.size()));
        At = quint32(Section.size());
        return languages;
    }
    QByteArray Module() const { return PeWithResourceSection(false, Section, At); }
};

// An icon group listing `frames` entries, each naming icon resource `iconId`.
inline QByteArray GroupListing(int frames, quint16 iconId) {
    QByteArray dir;
    Put16(dir, 0);
    Put16(dir, 1);
    Put16(dir, frames);
    const IconFrame frame = DibFrame(Solid(32, 32, 0xFFFF0000u), 32);
    for (int i = 0; i < frames; ++i) {
        PutEntryHead(dir, frame);
        Put16(dir, iconId);
    }
    return dir;
}

// 65,535 named icon groups (and one numbered) whose names all point at the same 65,535-letter
// string: about 650 KB on disk, 8.6 GB of names for a reader that reads each. The numbered
// group would give a red 32 x 32 picture.
inline QByteArray SharedLongNameModule() {
    CraftedTree tree;
    const quint32 root = tree.Directory(0, 2);
    const quint32 icons = tree.Directory(0, 1);
    const quint32 groups = tree.Directory(65535, 1);
    tree.Entry(root, 0, RtIconType, 0x80000000u | icons);
    tree.Entry(root, 1, RtGroupType, 0x80000000u | groups);
    tree.Entry(icons, 0, 1,
               0x80000000u | tree.Resource(DibFrame(Solid(32, 32, 0xFFFF0000u), 32).Data));
    const quint32 group = tree.Resource(GroupListing(1, 1));
    const quint32 name = tree.At;
    tree.Section.resize(name + 2, '\0');
    Set16(tree.Section, name, 0xFFFF);
    tree.Section += QByteArray(2 * 0xFFFF, 'A');
    tree.At = quint32(tree.Section.size());
    for (int i = 0; i < 65535; ++i)
        tree.Entry(groups, i, 0x80000000u | name, 0x80000000u | group);
    tree.Entry(groups, 65535, 1, 0x80000000u | group);
    return tree.Module();
}

// One group listing 256 frames of icon 1, and an icon directory of 65,535 entries numbered
// `iconId`. With iconId 1 every entry's languages are the icon directory itself, so each frame
// reads the whole directory again (130 MB in all); with another number nothing matches and
// each frame walks all 65,535 entries (16.8 million steps).
inline QByteArray SelfLinkedModule(quint16 iconId) {
    CraftedTree tree;
    const quint32 root = tree.Directory(0, 2);
    const quint32 groups = tree.Directory(0, 1);
    const quint32 icons = tree.Directory(0, 65535);
    tree.Entry(root, 0, RtIconType, 0x80000000u | icons);
    tree.Entry(root, 1, RtGroupType, 0x80000000u | groups);
    tree.Entry(groups, 0, 1, 0x80000000u | tree.Resource(GroupListing(256, 1)));
    for (int i = 0; i < 65535; ++i)
        tree.Entry(icons, i, iconId, 0x80000000u | icons);
    return tree.Module();
}

} // namespace imagefixtures
