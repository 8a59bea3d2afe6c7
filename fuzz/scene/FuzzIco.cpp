// Icon-file reader: the directory, the ranking and the decoding of every frame.
#include "FuzzIcon.h"

#include "scene/KExtIcon.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    StartQtForFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TExtIconFromIcon icon{
        TFileBytes(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)))};
    (void)icon.BestFrame();
    for (int i = 0; i < icon.FrameCount() && i < 8; ++i) {
        (void)icon.FrameInfo(i);
        (void)icon.GetBitmap(i);
    }
    return 0;
}
