/*
 * Reads a KRW container through the context's stream: first the fixed header, then the directory
 * or preview at offsets the header gives. Header numbers are cached in the context after one
 * successful read, and both later readers ask for the header themselves. Directory entries are
 * walked in sequence and their recognised values stored in the raw parameters, each with a
 * presence flag. Each reader rewinds the stream to 0 once it has read from it.
 */
#include "module/rawfile/KrwContext.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

namespace {

// Tells whether numbers must be swapped on this host. Anything but "MM" swaps, so the mark has to
// be set before the first number is read.
bool FromBigEndian(const KrwContext& context) {
    return !(context.achByteOrder[0] == 'M' && context.achByteOrder[1] == 'M');
}

WORD Read16(const KrwContext& context, const BYTE* p) {
    WORD v;
    // The copy allows p to have any alignment. Bytes 01 02 load as 0x0201 on a little-endian host
    // and are swapped to 0x0102.
    std::memcpy(&v, p, 2);
    return FromBigEndian(context) ? WORD((v >> 8) | (v << 8)) : v;
}

DWORD Read32(const KrwContext& context, const BYTE* p) {
    DWORD v;
    std::memcpy(&v, p, 4);
    if (FromBigEndian(context))
        v = ((v & 0xff) << 24) | ((v & 0xff00) << 8) | ((v >> 8) & 0xff00) | (v >> 24);
    return v;
}

// Two ASCII digits as a decimal number; reading stops at the first non-digit.
int Decimal(const char digits[2]) {
    // "02" gives 2, while a leading space or a zero byte gives 0.
    int value = 0;
    for (int i = 0; i < 2 && digits[i] >= '0' && digits[i] <= '9'; ++i)
        value = value * 10 + (digits[i] - '0');
    return value;
}

// Reads exactly count bytes; false on a failed or short read.
bool ReadExactly(CKrwStream& stream, void* pBuffer, DWORD count) {
    // A negative result for a failed read can't equal count, so one comparison covers both cases.
    return stream.ReadBytes(pBuffer, count) == int64_t(count);
}

// Groups of 16-bit numbers with each neighbouring pair exchanged.
void ReadPairExchanged(const KrwContext& context, const BYTE* data, WORD* out, size_t count) {
    // The numbers 1, 2, 3, 4 are stored as 2, 1, 4, 3. With an odd count the last element would
    // stay unwritten.
    for (size_t i = 0; i + 1 < count; i += 2) {
        out[i] = Read16(context, data + 2 * (i + 1));
        out[i + 1] = Read16(context, data + 2 * i);
    }
}

int LayoutCode(DWORD value) {
    switch (value) {
    case 0x00010201:
        return 0;
    case 0x01020000:
        return 1;
    case 0x02010001:
        return 2;
    case 0x01000102:
        return 3;
    default:
        // Negative marks an unknown value, since 0 is a valid code.
        return -1;
    }
}

// Keeps one entry's data (size bytes, the rest of the 1024-byte buffer zero).
void KeepTag(KrwContext& context, WORD tag, const BYTE* data, WORD size) {
    // The cases read at fixed offsets without checking size; this relies on the caller's
    // zero-filled buffer of KRW_MAX_ENTRY_BYTES. When a tag occurs twice, the later entry
    // overwrites the earlier one.
    KrwRawParameters& raw = context.raw;
    auto set = [&](int flag) { raw.abPresent[flag] = 1; };
    auto pair = [&](WORD out[2]) {
        out[0] = Read16(context, data);
        out[1] = Read16(context, data + 2);
    };
    switch (tag) {
    case 0x100:
        // Rows come first in the entry, samples per row second.
        raw.wSensorRows = Read16(context, data);
        raw.wSensorSamplesPerRow = Read16(context, data + 2);
        set(KRW_FLAG_SENSOR_SIZE);
        break;
    case 0x110:
        pair(raw.awTag110);
        set(KRW_FLAG_110);
        break;
    case 0x111:
        raw.wPictureBaseHeight = Read16(context, data);
        raw.wPictureWidth = Read16(context, data + 2);
        set(KRW_FLAG_PICTURE_SIZE);
        break;
    case 0x120:
        pair(raw.awTag120);
        set(KRW_FLAG_120);
        break;
    case 0x121:
        pair(raw.awTag121);
        set(KRW_FLAG_121);
        break;
    case 0x130:
        // An unknown layout is no error: wLayout and its flag stay as they were.
        if (int code = LayoutCode(Read32(context, data)); code >= 0) {
            raw.wLayout = WORD(code);
            set(KRW_FLAG_LAYOUT);
        }
        break;
    case 0x140:
        raw.dwTag140 = Read32(context, data);
        set(KRW_FLAG_140);
        break;
    case 0x1000:
        raw.dwTag1000 = Read32(context, data);
        set(KRW_FLAG_1000);
        break;
    case 0x1100:
    case 0x1110:
    case 0x1120:
    case 0x1130:
    case 0x1140: {
        // Tags are 0x10 apart, so 0x1120 gives index 2, which selects both the array element and
        // the flag.
        int i = (tag - 0x1100) / 0x10;
        raw.adwTag1100[i] = Read32(context, data);
        set(KRW_FLAG_1100 + i);
        break;
    }
    case 0x1800:
        // The entry holds a 32-bit number, of which the low half is kept.
        raw.wTag1800 = WORD(Read32(context, data) & 0xffff);
        set(KRW_FLAG_1800);
        break;
    case 0x2000:
    case 0x2100:
    case 0x2200:
    case 0x2300:
    case 0x2301:
    case 0x2302:
    case 0x2400: {
        static constexpr WORD kGroupTags[7] = {0x2000, 0x2100, 0x2200, 0x2300,
                                               0x2301, 0x2302, 0x2400};
        // The table's order must match awGroups and the seven flags from KRW_FLAG_GROUPS on. It
        // holds the same tags as the case labels, so the search always succeeds; tag 0x2301 gives
        // 4.
        int i = int(std::find(kGroupTags, kGroupTags + 7, tag) - kGroupTags);
        ReadPairExchanged(context, data, raw.awGroups[i], 8);
        set(KRW_FLAG_GROUPS + i);
        break;
    }
    case 0x2f00:
        // The first four bytes are skipped. The 128 numbers after them fill the 16 rows as one
        // run, ending at byte 260 of the buffer.
        ReadPairExchanged(context, data + 4, &raw.awTag2f00[0][0], 16 * 8);
        set(KRW_FLAG_2F00);
        break;
    case 0x2ff0:
        ReadPairExchanged(context, data, raw.awTag2ff0, 8);
        set(KRW_FLAG_2FF0);
        break;
    case 0x3000:
        ReadPairExchanged(context, data, raw.awTag3000, 8);
        set(KRW_FLAG_3000);
        break;
    case 0x4000:
        for (int i = 0; i < 4; ++i)
            raw.adwTag4000[i] = Read32(context, data + 4 * i);
        set(KRW_FLAG_4000);
        break;
    case 0x4100:
        raw.dwTag4100 = Read32(context, data);
        set(KRW_FLAG_4100);
        break;
    // Here size matters: 10 bytes give two numbers, and the largest entry, 1024 bytes, gives 256.
    // Elements past those keep their earlier contents.
    case 0x8000:
        // No more numbers than the entry holds.
        for (size_t i = 0; i < size / 4u && i < 512; ++i)
            raw.adwTag8000[i] = Read32(context, data + 4 * i);
        set(KRW_FLAG_8000);
        break;
    // Unknown tags set no flag; the caller has already read past their data.
    default:
        break;
    }
}

} // namespace

KrwContext* KrwCreateContext() {
    auto* context = new (std::nothrow) KrwContext;
    if (!context) return nullptr;
    const char* mark = std::endian::native == std::endian::little ? "II" : "MM";
    std::memcpy(context->achByteOrder, mark, 2);
    // Needed for the default of wTag1800, which is not 0.
    KrwResetRawParameters(context->raw);
    return context;
}

KrwStatus KrwReadHeader(KrwContext& context) {
    // Only success is remembered, so a failed read is tried again on the next call.
    if (context.bHeaderRead) return KRW_OK;
    CKrwStream& stream = *context.spStream;
    BYTE bytes[KRW_HEADER_BYTES] = {};
    if (stream.SeekTo(0, 0) != 0) return KRW_ERR_FAILED;
    int64_t got = stream.ReadBytes(bytes, KRW_HEADER_BYTES);
    // Rewinds before the result is judged, so the returns below leave the stream at 0 too.
    stream.SeekTo(0, 0);
    if (got < 0) return KRW_ERR_FAILED;
    // The two marks and the major version end at byte 18, so fewer bytes can't identify the file.
    if (got < 18 || std::memcmp(bytes, "VELDRIAN", 8) != 0 ||
        std::memcmp(bytes + 8, "CCD-RAW ", 8) != 0 || std::memcmp(bytes + 16, "02", 2) != 0)
        return KRW_ERR_NOTKRW;
    KrwHeaderFields header{};
    std::memcpy(header.achMagic, bytes, 8);
    std::memcpy(header.achMajor, bytes + 16, 2);
    std::memcpy(header.achMinor, bytes + 18, 2);
    header.nMajor = Decimal(header.achMajor);
    header.nMinor = Decimal(header.achMinor);
    // A file too short for the header its version describes is not a KRW file.
    const size_t needed = header.nMinor >= 1 ? KRW_HEADER_BYTES : KRW_HEADER_BYTES_V0;
    // Minor version 0 needs 108 bytes, higher ones 148. If the file ends before the minor digits,
    // the zeroed buffer makes them 0 and the 108 byte test rejects it.
    if (uint64_t(got) < needed) return KRW_ERR_NOTKRW;
    std::memcpy(header.achCamera, bytes + 20, 8);
    std::memcpy(header.szModel, bytes + 28, 32);
    std::memcpy(header.abExtra1, bytes + 60, 2);
    std::memcpy(header.abExtra2, bytes + 62, 2);
    // Minor version 0 stores 11 numbers, from byte 64 to 108; the ten extension numbers then stay
    // 0.
    const int count = header.nMinor >= 1 ? KRW_NUM_COUNT : KRW_NUM_EXTENSION;
    for (int i = 0; i < count; ++i)
        header.adwNumbers[i] = Read32(context, bytes + 64 + 4 * i);
    // The context is changed only after all checks, so a rejected file leaves no partial header.
    context.header = header;
    context.bHeaderRead = true;
    return KRW_OK;
}

void KrwResetRawParameters(KrwRawParameters& raw) {
    // The grouped arrays, adwTag4000 and adwTag8000 are not cleared; after a reset, the flags
    // alone tell whether their contents count.
    std::memset(raw.abPresent, 0, sizeof raw.abPresent);
    raw.wSensorSamplesPerRow = raw.wSensorRows = 0;
    std::fill_n(raw.awTag120, 2, 0);
    std::fill_n(raw.awTag121, 2, 0);
    std::fill_n(raw.awTag110, 2, 0);
    raw.wPictureWidth = raw.wPictureBaseHeight = 0;
    raw.wLayout = 0;
    raw.dwTag140 = raw.dwTag1000 = raw.dwTag4100 = 0;
    std::fill_n(raw.adwTag1100, 5, 0);
    // The value that holds when the directory has no 0x1800 entry.
    raw.wTag1800 = 1;
}

// Does not reset the raw parameters: a caller that wants no values left from an earlier attempt
// calls KrwResetRawParameters first.
KrwStatus KrwReadDirectory(KrwContext& context) {
    if (KrwStatus status = KrwReadHeader(context); status != KRW_OK) return status;
    CKrwStream& stream = *context.spStream;
    KrwStatus status = KRW_OK;
    BYTE data[KRW_MAX_ENTRY_BYTES];
    BYTE countBytes[4];
    const DWORD offset = context.header.adwNumbers[KRW_NUM_DIRECTORY_OFFSET];
    // The count's first two bytes are not part of it.
    if (stream.SeekTo(offset, 0) != int64_t(offset) || !ReadExactly(stream, countBytes, 4)) {
        status = KRW_ERR_FAILED;
    } else if (const WORD count = Read16(context, countBytes + 2); count == 0) {
        status = KRW_ERR_FAILED;
    } else {
        for (WORD i = 0; i < count; ++i) {
            // Each entry is a 16-bit tag and a 16-bit size, followed directly by its data, so one
            // wrong size would misplace all later entries.
            BYTE entry[4];
            // A directory that runs past the end of the file is damaged.
            if (!ReadExactly(stream, entry, 4)) {
                status = KRW_ERR_FAILED;
                break;
            }
            const WORD tag = Read16(context, entry);
            const WORD size = Read16(context, entry + 2);
            // Must come before the read, because data holds no more than this.
            if (size > KRW_MAX_ENTRY_BYTES) {
                status = KRW_ERR_FAILED;
                break;
            }
            // An empty entry has no data to skip and leaves its presence flag unset.
            if (size == 0) continue;
            // Numbers an entry is too short for read as 0.
            std::memset(data, 0, sizeof data);
            if (!ReadExactly(stream, data, size)) {
                status = KRW_ERR_FAILED;
                break;
            }
            KeepTag(context, tag, data, size);
        }
    }
    // After a failure, entries already kept remain in raw, but the directory doesn't count as
    // read.
    if (status == KRW_OK) context.bDirectoryRead = true;
    stream.SeekTo(0, 0);
    return status;
}

// pBuffer must hold the header's full preview length, even when the file is shorter, because the
// missing end is filled with zeros.
KrwStatus KrwReadPreviewBytes(KrwContext& context, void* pBuffer) {
    if (KrwStatus status = KrwReadHeader(context); status != KRW_OK) return status;
    CKrwStream& stream = *context.spStream;
    const DWORD offset = context.header.adwNumbers[KRW_NUM_PREVIEW_OFFSET];
    const DWORD length = context.header.adwNumbers[KRW_NUM_PREVIEW_LENGTH];
    KrwStatus status = KRW_OK;
    if (stream.SeekTo(offset, 0) != int64_t(offset)) {
        status = KRW_ERR_FAILED;
    } else if (int64_t got = stream.ReadBytes(pBuffer, length); got < 0) {
        // Nothing is written to the buffer here after a failed read.
        status = KRW_ERR_FAILED;
    } else if (uint64_t(got) < length) {
        // A file that ends inside the preview gives what it holds; the rest reads as 0.
        std::memset(static_cast<BYTE*>(pBuffer) + got, 0, size_t(length - uint64_t(got)));
    }
    stream.SeekTo(0, 0);
    return status;
}
