// Loads arbitrary bytes as a TIFF structure and reads every value of every
// directory through the entry, the 32-bit and the template paths, then copies
// the primary directory into a new structure.
#include <cstdint>
#include <vector>

#include "module/exif/KnownTags.h"
#include "module/exif/TiffStructure.h"

namespace {

void ReadEverything(CIfd& ifd, const TagTemplate* pTable) {
    for (WORD i = 0; i < ifd.GetEntryCount(); ++i) {
        // Reads by tag see the first entry of a tag; size buffers from that one.
        const IfdEntry entry = *ifd.Find(ifd.GetEntries()[i].tag);
        if (ifd.CheckValueExtent(entry.tag) != TIFF_OK) continue;
        std::vector<BYTE> buffer(static_cast<size_t>(IfdValueSize(entry)) + 1);
        (void)ifd.ReadValue(entry.tag, buffer.data(), buffer.size());
        if (entry.type == TIFF_SHORT || entry.type == TIFF_LONG) {
            std::vector<DWORD> wide(size_t(entry.count) + 1);
            (void)ifd.ReadUInts(entry.tag, wide.data(), entry.count);
        }
    }
    for (const TagTemplate* pRow = pTable; pRow->count != 0; ++pRow) {
        DWORD capacity = 64;
        std::vector<BYTE> buffer(size_t(TiffTypeSize(pRow->GetType())) * 1024);
        (void)TagTemplate::GetValue(*pRow, pRow->count <= 1024 / 4 ? buffer.data() : nullptr, ifd);
        (void)TagTemplate::GetValueLimited(*pRow, buffer.data(), capacity, ifd);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    CMemoryStream stream;
    if (stream.Assign(static_cast<DWORD>(size), data) != TIFF_OK) return 0;
    CTiffIo io(&stream);
    CTiffStructure tiff;
    if (tiff.Load(&io) != TIFF_OK) return 0;
    const TagTemplate* tables[TIFF_IFD_SLOTS] = {
        kPrimaryTagTable, kPrimaryTagTable, kExifTagTable,    kGpsTagTable,
        kExifTagTable,    kGpsTagTable,     kInteropTagTable,
    };
    for (int slot = 0; slot < TIFF_IFD_SLOTS; ++slot)
        if (CIfd* pIfd = tiff.GetIfd(static_cast<TiffIfdSlot>(slot)))
            ReadEverything(*pIfd, tables[slot]);

    CMemoryStream outStream;
    if (outStream.Allocate(1 << 16) != TIFF_OK) return 0;
    CTiffIo outIo(&outStream);
    CTiffStructure out;
    if (out.CreateEmpty(&outIo) == TIFF_OK && outIo.WriteHeader(io.GetFileOrder()) == TIFF_OK &&
        out.GetIfd(TIFF_IFD_PRIMARY)->CopyFrom(*tiff.GetIfd(TIFF_IFD_PRIMARY), kPrimaryTagTable) ==
            TIFF_OK)
        (void)out.WriteAll();
    return 0;
}
