#include "hostapp/QVLTAdjustView/AdjustedCopy.h"

#include <cerrno>

#include "hostapp/QVLTAdjust/PhotoMetadata.h"
#include "hostapp/QVLTComn/HostFiles.h"

namespace qvlt::host {

namespace {

constexpr int kCopyQuality = 92;
// Candidate names tried before giving up: a folder full of copies is a
// mistake worth a warning, not an endless loop.
constexpr int kMaxCandidates = 9999;

} // namespace

std::string AdjustedCopyName(const std::string& strPath, int n) {
    const std::string folder = FolderOf(strPath);
    std::string name = FileNameOf(strPath);
    // A leading dot is part of a hidden name, not an extension.
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    std::string copy = name + (n <= 1 ? " (adjusted)" : " (adjusted " + std::to_string(n) + ")");
    copy += ".jpg";
    return folder.empty() ? copy : folder + "/" + copy;
}

int WriteAdjustedCopy(const std::string& strPath, const std::string& strOriginal, bool bHasMetadata,
                      const BgrPicture& seen, const AdjustLevels& levels, std::string& strOut) {
    strOut.clear();
    BgrPicture adjusted = seen;
    AdjustPixels(adjusted.bytes.data(), adjusted.bytes.size() / 3, levels);
    std::string encoded;
    if (!EncodeJpeg(adjusted, kCopyQuality, encoded)) return -4;
    if (bHasMetadata &&
        !TransplantMetadata(strOriginal, encoded, adjusted.nWidth, adjusted.nHeight))
        return -4;
    for (int n = 1; n <= kMaxCandidates; ++n) {
        const std::string candidate = AdjustedCopyName(strPath, n);
        if (WriteNewFileAtomically(candidate, encoded)) {
            strOut = candidate;
            return 0;
        }
        if (errno != EEXIST) return -4;
    }
    return -4;
}

} // namespace qvlt::host
