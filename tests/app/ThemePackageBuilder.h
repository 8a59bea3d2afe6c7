/*
 * Makes theme packages for tests, as files through libzip or as raw bytes built by hand.
 * WritePackage turns a list of items into an archive on disk, drawing on a callback source for
 * entries that are nothing but zeros. RawStoredZip returns its archive as bytes and leaves saving
 * it to the caller. ReadAll and WriteAll move whole files, so a test can write a package, read it
 * back, change its headers with DeclareFirstEntrySize or cut it short, and save the result.
 */
#pragma once

// Theme packages made by the tests (and the fuzz target's seeds): ordinary ones through libzip,
// hostile ones through libzip's own options or written byte by byte where libzip would not
// write them.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <zip.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace lumiroom::test {

// One entry to pack. Data is not used for a Folder, nor when Zeros is above 0. For a Symlink, Data
// is the link's target, since a zip keeps the target as the entry's content.
struct TPackageItem {
    enum TKind { File, Folder, Symlink, Device, Encrypted };
    QByteArray Name;
    QByteArray Data;
    TKind Kind = File;
    // Unpacked bytes from a generator instead of Data: that many zero bytes, made while libzip
    // packs them, so a huge entry costs no memory.
    std::int64_t Zeros = 0;
};

namespace detail {

// The state behind one ZeroSource: Size is fixed, Given counts the bytes handed out since the last
// open. WritePackage allocates it, and the source's FREE command deletes it.
struct TZeroStream {
    std::int64_t Size = 0;
    std::int64_t Given = 0;
};

// libzip calls this with one command at a time. A read gives the smaller of the asked length and
// what is left, so a Size of 20 read in steps of 8 gives 8, 8, 4 and then 0, which ends the entry.
inline zip_int64_t ZeroSource(void* state, void* data, zip_uint64_t length, zip_source_cmd_t cmd) {
    auto* stream = static_cast<TZeroStream*>(state);
    switch (cmd) {
    // Starting from zero again lets the source be opened more than once and give its full length
    // each time.
    case ZIP_SOURCE_OPEN:
        stream->Given = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        const std::int64_t n =
            std::min<std::int64_t>(std::int64_t(length), stream->Size - stream->Given);
        std::memset(data, 0, size_t(n));
        stream->Given += n;
        return n;
    }
    case ZIP_SOURCE_CLOSE:
        return 0;
    // Only the size is marked as known; zip_stat_init has cleared the other valid bits.
    case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->size = zip_uint64_t(stream->Size);
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return 2 * sizeof(int);
    case ZIP_SOURCE_FREE:
        delete stream;
        return 0;
    // The -1 ends the variable argument list; without it the call would read past its arguments.
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                              -1);
    default:
        return -1;
    }
}

} // namespace detail

// Writes a package with libzip; false when libzip refuses.
inline bool WritePackage(const QString& path, const std::vector<TPackageItem>& items) {
    int error = 0;
    // ZIP_TRUNCATE drops what an existing file at this path held, so entries of an earlier package
    // do not mix in.
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip)
        return false;
    for (const TPackageItem& item : items) {
        zip_int64_t index = -1;
        if (item.Kind == TPackageItem::Folder) {
            index = zip_dir_add(zip, item.Name.constData(), ZIP_FL_ENC_UTF_8);
        } else {
            // The buffer source does not copy Data, and the final 0 keeps libzip from freeing it.
            // The items must therefore stay alive until zip_close, which reads them.
            zip_source_t* source = item.Zeros > 0
                                       ? zip_source_function(zip, detail::ZeroSource,
                                                             new detail::TZeroStream{item.Zeros, 0})
                                       : zip_source_buffer(zip, item.Data.constData(),
                                                           zip_uint64_t(item.Data.size()), 0);
            if (source)
                index = zip_file_add(zip, item.Name.constData(), source, ZIP_FL_ENC_UTF_8);
            // A successful zip_file_add takes over the source; after a failed one it still belongs
            // to this function.
            if (index < 0 && source)
                zip_source_free(source);
        }
        if (index < 0) {
            zip_discard(zip);
            return false;
        }
        if (item.Zeros > 0)
            zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_DEFLATE, 1);
        // Unix keeps the file type and permissions in the upper 16 bits of the external
        // attributes, hence the shift. Ordinary files keep libzip's own attributes.
        zip_uint32_t mode = 0;
        if (item.Kind == TPackageItem::Symlink)
            mode = S_IFLNK | 0777;
        if (item.Kind == TPackageItem::Device)
            mode = S_IFCHR | 0644;
        if (mode != 0 && zip_file_set_external_attributes(zip, zip_uint64_t(index), 0,
                                                          ZIP_OPSYS_UNIX, mode << 16) != 0) {
            zip_discard(zip);
            return false;
        }
        if (item.Kind == TPackageItem::Encrypted &&
            zip_file_set_encryption(zip, zip_uint64_t(index), ZIP_EM_AES_256, "secret") != 0) {
            zip_discard(zip);
            return false;
        }
    }
    // The entries are read, packed and written here, so a write error shows only at this point.
    return zip_close(zip) == 0;
}

// A zip archive of stored (unpacked) entries written byte by byte: names libzip will not
// write, such as the empty one.
inline QByteArray RawStoredZip(const std::vector<std::pair<QByteArray, QByteArray>>& entries) {
    // The CRC-32 that zip uses, bit by bit: 0u - (crc & 1u) is all ones when the low bit is set
    // and zero otherwise, so the polynomial is mixed in without a branch.
    const auto crc32 = [](const QByteArray& data) {
        std::uint32_t crc = 0xffffffffu;
        for (const char c : data) {
            crc ^= std::uint8_t(c);
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
        return ~crc;
    };
    // Appends the low bytes of value, lowest first: 0x031e in 2 bytes becomes 1e 03.
    const auto le = [](QByteArray& out, std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.append(char((value >> (8 * i)) & 0xff));
    };
    QByteArray body;
    QByteArray directory;
    for (const auto& [name, data] : entries) {
        // Taken before the local header is appended, because the directory record must point at
        // its start. After "ok.bmp" with one byte of data the next offset is 30 + 6 + 1 = 37.
        const std::uint32_t offset = std::uint32_t(body.size());
        const std::uint32_t crc = crc32(data);
        le(body, 0x04034b50, 4);
        le(body, 10, 2); // version needed
        le(body, 0, 2);  // flags
        le(body, 0, 2);  // stored
        le(body, 0, 4);  // time, date
        le(body, crc, 4);
        le(body, std::uint32_t(data.size()), 4);
        le(body, std::uint32_t(data.size()), 4);
        le(body, std::uint32_t(name.size()), 2);
        le(body, 0, 2);
        body += name + data;
        le(directory, 0x02014b50, 4);
        le(directory, 0x031e, 2); // made by Unix
        le(directory, 10, 2);
        le(directory, 0, 2);
        le(directory, 0, 2);
        le(directory, 0, 4);
        le(directory, crc, 4);
        le(directory, std::uint32_t(data.size()), 4);
        le(directory, std::uint32_t(data.size()), 4);
        le(directory, std::uint32_t(name.size()), 2);
        le(directory, 0, 2); // extra
        le(directory, 0, 2); // comment
        le(directory, 0, 2); // disk
        le(directory, 0, 2); // internal attributes
        le(directory, std::uint32_t(S_IFREG | 0644) << 16, 4);
        le(directory, offset, 4);
        directory += name;
    }
    QByteArray out = body + directory;
    le(out, 0x06054b50, 4);
    le(out, 0, 4);
    le(out, std::uint32_t(entries.size()), 2);
    le(out, std::uint32_t(entries.size()), 2);
    // The directory's length, then where it starts, which is right after the body.
    le(out, std::uint32_t(directory.size()), 4);
    le(out, std::uint32_t(body.size()), 4);
    le(out, 0, 2);
    return out;
}

// Sets the unpacked size that both headers of an archive's first entry declare.
inline void DeclareFirstEntrySize(QByteArray& zip, std::uint32_t size) {
    const auto put = [&zip, size](qsizetype at) {
        for (int i = 0; i < 4; ++i)
            zip[at + i] = char((size >> (8 * i)) & 0xff);
    };
    // The unpacked size sits 22 bytes into a local header and 24 bytes into a directory record.
    put(22); // the local header at the start
    const qsizetype central = zip.indexOf(QByteArray("PK\x01\x02", 4));
    if (central >= 0)
        put(central + 24);
}

// A file that cannot be opened gives the same empty result as an empty file.
inline QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace lumiroom::test
