// Status codes of the TIFF/Exif directory model and of the picture buffers
// built beside it. 0 is success; every other value names one kind of failure.
// Streams over files pass their own negative codes (ReaderStatus.h) through in
// the same place. Kept beside the readers' codes, below every layer that
// reports either.
#pragma once

using TiffStatus = int;

// Success.
inline constexpr TiffStatus TIFF_OK = 0;
// A read would pass the end of the data, a caller's buffer is too small, a tag
// table has no row for the tag, or a table row names a type above 12.
inline constexpr TiffStatus TIFF_E_RANGE = 1000;
// The object is in the wrong state: byte order unknown, directory already
// loaded or absent, a loaded directory asked to take a new entry.
inline constexpr TiffStatus TIFF_E_STATE = 1001;
// Memory exhausted, a write past a memory stream's capacity, or a directory
// that would exceed 2048 entries.
inline constexpr TiffStatus TIFF_E_MEMORY = 1002;
// Content of a kind this model does not handle (e.g. a thumbnail missing or
// shorter than 4 bytes).
inline constexpr TiffStatus TIFF_E_UNSUPPORTED = 1003;
// An embedded thumbnail longer than 65535 bytes.
inline constexpr TiffStatus TIFF_E_THUMBNAIL_SIZE = 1007;
// Not a complete Exif structure: no Exif pointer, or a sub-directory that
// cannot be read.
inline constexpr TiffStatus TIFF_E_NOT_EXIF = 1100;
// An Exif structure of a variant this model does not read. No loader returns
// it yet; the readers count it with TIFF_E_UNSUPPORTED.
inline constexpr TiffStatus TIFF_E_EXIF_VARIANT = 1101;
// Not a valid TIFF structure: bad header, first directory outside the data,
// more than 2048 entries.
inline constexpr TiffStatus TIFF_E_NOT_TIFF = 1200;
// A tag holds a value other than the one expected (a pointer tag that is not
// one LONG, a photometric interpretation other than the one asked for).
inline constexpr TiffStatus TIFF_E_TAG_MISMATCH = 1201;
// A tag is present with the wrong type or count, or a value outside its
// allowed set.
inline constexpr TiffStatus TIFF_E_TAG_VALUE = 1202;
// A tag is absent and has no default.
inline constexpr TiffStatus TIFF_E_TAG_ABSENT = 1203;
// The tag is already present (adding an entry).
inline constexpr TiffStatus TIFF_E_TAG_PRESENT = 1204;
// A type is 0 or above 12, or differs from the expected type.
inline constexpr TiffStatus TIFF_E_TYPE = 1205;
// A count differs from the expected count, or is 0 when adding.
inline constexpr TiffStatus TIFF_E_COUNT = 1206;
