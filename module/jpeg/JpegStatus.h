// Status codes of the baseline JPEG decoder, beside those of the directory
// model (TiffStatus.h: 1000 bad argument, 1001 wrong state, 1002 no memory,
// 1003 a frame this decoder does not handle).
#pragma once

#include "module/readerstream/TiffStatus.h"

// Not an acceptable JPEG stream: no SOI, a segment running past the end, no
// SOF0 before SOS, data ending while a marker is looked for.
inline constexpr int JPEG_E_NOT_JPEG = 1300;
// A malformed segment: bad marker byte, bad SOF0/DHT/DQT/DRI/SOS content, a
// length that does not match the content, a missing table, SOI or EOI inside.
inline constexpr int JPEG_E_SEGMENT = 1301;
// Bad entropy-coded data: unknown Huffman code, coefficient index past 63,
// data ending inside a block.
inline constexpr int JPEG_E_ENTROPY = 1302;
// A Huffman table with no codes, or with more codes than its lengths allow.
inline constexpr int JPEG_E_HUFFMAN_TABLE = 1303;
// A restart marker out of sequence (or missing).
inline constexpr int JPEG_E_RESTART = 1304;
