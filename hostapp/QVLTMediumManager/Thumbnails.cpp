// Thumbnails of media, kept as BMP files in the user's cache folder under a
// name made of the medium's path, modification time, length and the size
// asked for: a changed file gets a new thumbnail, an unchanged one is not
// decoded again.
#include <algorithm>
#include <cstdio>
#include <sys/stat.h>

#include "hostapp/QVLTAdjust/PictureCodecs.h"
#include "hostapp/QVLTComn/HostFiles.h"
#include "hostapp/QVLTMediumManager/DataItemExtras.h"
#include "module/host/QDRDataItem.h"
#include "module/host/TRVImageProc.h"
#include "module/host/TRVMediumOperations.h"
#include "module/runtime/DibBuffer.h"

namespace {

// FNV-1a, 64 bits.
unsigned long long Fnv(const std::string& s) {
    // Folds one byte at a time into the running value, so the result depends on the order of the
    // bytes as well as on their values.
    unsigned long long h = 1469598103934665603ull;
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// Each target pixel is the mean of the source pixels it covers.
qvlt::host::BgrPicture Shrink(const CDibBuffer& dib, int w, int h) {
    qvlt::host::BgrPicture out;
    out.nWidth = w;
    out.nHeight = h;
    // Rows are packed without padding: pixel x of row y starts at byte (y * w + x) * 3.
    out.bytes.resize(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y) {
        // Source rows y0 up to but not including y1 make one target row. Ten rows shrunk to three
        // are read as 0-2, 3-5 and 6-9, so none is skipped or counted twice. The product is taken
        // in 64 bits so that it can't overflow an int.
        const int y0 = static_cast<int>(static_cast<long long>(y) * dib.m_nHeight / h);
        // At least one source row is taken, which keeps the divisor n above zero.
        const int y1 =
            std::max(y0 + 1, static_cast<int>(static_cast<long long>(y + 1) * dib.m_nHeight / h));
        for (int x = 0; x < w; ++x) {
            const int x0 = static_cast<int>(static_cast<long long>(x) * dib.m_nWidth / w);
            const int x1 = std::max(
                x0 + 1, static_cast<int>(static_cast<long long>(x + 1) * dib.m_nWidth / w));
            unsigned long long sum[3] = {0, 0, 0};
            for (int sy = y0; sy < y1; ++sy) {
                const BYTE* row = dib.m_pPixels + static_cast<size_t>(sy) * dib.m_nStride;
                for (int sx = x0; sx < x1; ++sx)
                    for (int c = 0; c < 3; ++c)
                        sum[c] += row[sx * 3 + c];
            }
            const unsigned long long n = static_cast<unsigned long long>(y1 - y0) * (x1 - x0);
            for (int c = 0; c < 3; ++c)
                out.bytes[(static_cast<size_t>(y) * w + x) * 3 + c] =
                    static_cast<uint8_t>(sum[c] / n);
        }
    }
    return out;
}

} // namespace

// Gives TRUE only once the item's extras name a thumbnail file, found in the cache or just
// written. An empty path, a size that is not positive, a medium that is not a photo, or a failed
// stat, decode or write gives FALSE.
BOOL CQDRDataItem::LoadImageA(const CSize& sizeThumb) {
    UnloadAllImages();
    const std::string path = PathUtf8();
    CString ext;
    if (path.empty() || sizeThumb.cx <= 0 || sizeThumb.cy <= 0 ||
        CTRVMediumOperations::GetFileType(path.c_str(), ext) != CTRVMediumOperations::TypePhoto)
        return FALSE;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return FALSE;
    char key[160];
    // The line breaks keep neighbouring fields from running together. The size is the one asked
    // for, not the one drawn, so two requests for one picture get two files.
    snprintf(key, sizeof key, "\n%lld.%09ld\n%lld\n%dx%d",
             static_cast<long long>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec,
             static_cast<long long>(st.st_size), static_cast<int>(sizeThumb.cx),
             static_cast<int>(sizeThumb.cy));
    char name[40];
    snprintf(name, sizeof name, "%016llx.bmp", Fnv(path + key));
    const std::string folder = qvlt::host::XdgDir("XDG_CACHE_HOME", ".cache") + "/qvlt/thumbnails";
    const std::string file = folder + "/" + name;
    // st is reused here; the source's time and length are already in the key.
    if (stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        GetExtras().strThumbnail = file;
        return TRUE;
    }

    ITRVImageProc* proc = CTRVImageProcFactory::CreateImageProcessor();
    BOOL ok = FALSE;
    if (proc->Open(GetPathName()) && proc->GetImage(2)) {
        const CDibBuffer& dib = *proc->GetImage(2);
        // Fit inside the size, keeping the aspect; never enlarge.
        const double scale = std::min({1.0, static_cast<double>(sizeThumb.cx) / dib.m_nWidth,
                                       static_cast<double>(sizeThumb.cy) / dib.m_nHeight});
        // A 4000x3000 picture asked for at 160x160 has scale 0.04 and becomes 160x120. One of
        // 4000x10 would round to a height of 0, hence the minimum of 1.
        const int w = std::max(1, static_cast<int>(dib.m_nWidth * scale + 0.5));
        const int h = std::max(1, static_cast<int>(dib.m_nHeight * scale + 0.5));
        // The path is recorded only after both the folder and the file have succeeded.
        if (qvlt::host::MakeDirs(folder) &&
            qvlt::host::WriteFileAtomically(file, qvlt::host::EncodeBmp(Shrink(dib, w, h)))) {
            GetExtras().strThumbnail = file;
            ok = TRUE;
        }
    }
    CTRVImageProcFactory::DeleteImageProcessor(&proc);
    return ok;
}
