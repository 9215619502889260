// The maker's directory blocks of movie files, read into a tag store, and the
// JPEG thumbnails they carry.
#pragma once

#include <windows.h>

#include <string>

#include "module/readers/media/BareTiffStructure.h"

class CDibBuffer;
class CExifTagStore;

// Opens the file, loads the block at offset with `size` bytes into `tiff`
// and the tags into `tags`. Throws the readers' integers; a resolution unit
// (296) other than inches or centimetres throws -5001.
void LoadMakerBlock(const std::string& path, DWORD offset, DWORD size, CBareTiffStructure& tiff,
                    CExifTagStore& tags);

// LoadMakerBlock for a reader's tags: true when they loaded; a block that
// cannot be read leaves no half-read tags behind and gives false. The
// integers 1 and -1 (no access to the file) still go out to the caller.
bool LoadMakerTags(const std::string& path, DWORD offset, DWORD size, CExifTagStore& tags);

// Decodes a baseline JPEG stream into a 24-bit picture; throws the readers'
// integers for the decoder's statuses.
void DecodeJpegToDib(const BYTE* pJpeg, DWORD cbJpeg, CDibBuffer& picture);
