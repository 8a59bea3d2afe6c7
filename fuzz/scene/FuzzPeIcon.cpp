// Icon groups of Windows modules: the PE headers, the resource tree, the index rules and the
// frames of the chosen group. The first byte picks the icon index.
#include "FuzzIcon.h"

#include "scene/KExtIcon.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    StartQtForFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const int index = int(int8_t(data[0])) % 8;
    TExtIconFromRes module(
        TFileBytes(QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1))),
        index);
    (void)module.GroupNames();
    (void)module.BestFrame();
    for (int i = 0; i < module.FrameCount(); ++i)
        (void)module.GetBitmap(i);
    return 0;
}
