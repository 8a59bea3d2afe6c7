// Feeds arbitrary bytes to the layout file reader. A file it accepts must survive a write and a
// second read unchanged (every record with the same attributes), and reading layouts from it
// must stay within the rules: types 0 or 1, sizes between 0.1 and 20, finite cells.
#include "scene/unitLayout.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    TLayoutDocument doc;
    QString error;
    if (!doc.FromBytes(bytes, &error)) {
        if (error.isEmpty() || doc.Count() != 0)
            std::abort();
        return 0;
    }

    TLayoutDocument again;
    if (!again.FromBytes(doc.ToBytes()) || again.Count() != doc.Count())
        std::abort();
    for (int i = 0; i < doc.Count(); ++i) {
        if (again.Element(i).Name != doc.Element(i).Name ||
            again.Element(i).Attributes != doc.Element(i).Attributes)
            std::abort();
    }

    const TLayoutRandom fixed = [](int bound) {
        return bound / 2;
    };
    for (int i = 0; i < doc.Count(); ++i) {
        const QByteArray* path = doc.Element(i).Attribute("Path");
        if (!path)
            continue;
        if (doc.LayoutIndexOf(*path) > i)
            std::abort();
        const TItemLayout layout = doc.ReadLayout(*path, {}, fixed);
        if (layout.IconType > 1 || !(layout.IconSize >= 0.1f && layout.IconSize <= 20.0f))
            std::abort();
        for (float cell : layout.Matrix) {
            if (!std::isfinite(cell) || std::fabs(cell) > 1.0e6f)
                std::abort();
        }
        // Edits keep the document writable and readable.
        doc.UpdateLayoutMatrix(*path, layout);
    }
    TLayoutDocument edited;
    if (!edited.FromBytes(doc.ToBytes()))
        std::abort();
    return 0;
}
