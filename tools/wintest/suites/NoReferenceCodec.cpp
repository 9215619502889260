// The JPEG builder without the reference codec: the Windows build has no
// libjpeg, so the tests that need it skip themselves.
#include "tests/support/JpegBuilder.h"

namespace qvlt::test {

bool HaveReferenceCodec() {
    return false;
}

Bytes EncodeJpeg(const JpegPlanes&, const JpegEncodeOptions&) {
    throw ReferenceCodecMissing();
}

JpegPlanes DecodeRawPlanes(const Bytes&) {
    throw ReferenceCodecMissing();
}

} // namespace qvlt::test
