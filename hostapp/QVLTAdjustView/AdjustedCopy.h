// Writing the adjusted copy of a photo beside it.
#pragma once

#include <string>

#include "hostapp/QVLTAdjust/PictureCodecs.h"
#include "hostapp/QVLTAdjustView/PixelAdjust.h"

namespace qvlt::host {

// The name of the n-th candidate for the copy of strPath (n from 1):
// "dir/name (adjusted).jpg", then "dir/name (adjusted 2).jpg", ...
std::string AdjustedCopyName(const std::string& strPath, int n);

// Adjusts the picture as seen, encodes it as JPEG with the metadata of the
// original (strOriginal, its bytes; Orientation 1 since the pixels are
// stored as seen) and writes it under the first free candidate name, never
// replacing a file. 0 and the new path in strOut, or -4 when it could not
// be written (also when a JPEG or TIFF original's metadata cannot be kept).
int WriteAdjustedCopy(const std::string& strPath, const std::string& strOriginal, bool bHasMetadata,
                      const BgrPicture& seen, const AdjustLevels& levels, std::string& strOut);

} // namespace qvlt::host
