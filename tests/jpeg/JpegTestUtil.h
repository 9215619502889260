// Shared helpers of the JPEG decoder tests: a memory stream over fixture bytes
// and a decode of it.
#pragma once

#include "module/exif/ByteStream.h"
#include "module/imaging/YCbCrBuffer.h"
#include "module/jpeg/JpegMarkerParser.h"
#include "tests/support/JpegBuilder.h"

#include <gtest/gtest.h>

#include <memory>

struct DecodedJpeg {
    int parseStatus = -1;
    int decodeStatus = -1;
    std::unique_ptr<CYCbCrBuffer> picture;
};

inline DecodedJpeg DecodeBytes(const qvlt::test::Bytes& bytes) {
    CMemoryStream stream;
    EXPECT_EQ(0, stream.Assign(static_cast<DWORD>(bytes.size()), bytes.data()));
    CJpegMarkerParser parser(&stream);
    DecodedJpeg result;
    result.parseStatus = parser.ParseHeader();
    if (result.parseStatus == 0) result.decodeStatus = parser.DecodeAll(result.picture);
    return result;
}
