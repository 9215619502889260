// Helpers shared by the directory model's tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "module/exif/ByteStream.h"
#include "module/exif/TiffIo.h"
#include "tests/support/TiffBuilder.h"

namespace exif_test {

using qvlt::test::Bytes;
using qvlt::test::TiffBuilder;
using qvlt::test::TiffDir;
using qvlt::test::TiffOrder;

// A memory stream holding the bytes, positioned at 0, with a CTiffIo on it.
struct Loaded {
    CMemoryStream stream;
    CTiffIo io{&stream};

    explicit Loaded(const Bytes& bytes) {
        EXPECT_EQ(0, stream.Assign(static_cast<DWORD>(bytes.size()), bytes.data()));
        EXPECT_EQ(0, stream.Seek(0));
    }
};

inline std::string OrderName(const testing::TestParamInfo<TiffOrder>& info) {
    return info.param == TiffOrder::Little ? "LittleEndian" : "BigEndian";
}

inline WORD OrderMark(TiffOrder order) {
    return order == TiffOrder::Little ? TIFF_ORDER_LITTLE : TIFF_ORDER_BIG;
}

} // namespace exif_test

namespace qvlt::test {
inline void PrintTo(TiffOrder order, std::ostream* os) {
    *os << (order == TiffOrder::Little ? "II" : "MM");
}
} // namespace qvlt::test
