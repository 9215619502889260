#include "tests/support/JpegBuilder.h"

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <random>
#include <stdexcept>

namespace qvlt::test {

namespace {

void Put16(Bytes& out, unsigned v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

// The reference codec reports errors by calling error_exit, which must not
// return: jump back to the caller's setjmp.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void ErrorExit(j_common_ptr cinfo) {
    auto* manager = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, manager->message);
    std::longjmp(manager->jump, 1);
}

void Silent(j_common_ptr, int) {}

} // namespace

JpegWriter& JpegWriter::Soi() {
    m_bytes.insert(m_bytes.end(), {0xff, 0xd8});
    return *this;
}

JpegWriter& JpegWriter::Eoi() {
    m_bytes.insert(m_bytes.end(), {0xff, 0xd9});
    return *this;
}

JpegWriter& JpegWriter::Segment(uint8_t marker, const Bytes& payload) {
    return SegmentWithLength(marker, static_cast<uint16_t>(payload.size() + 2), payload);
}

JpegWriter& JpegWriter::SegmentWithLength(uint8_t marker, uint16_t length, const Bytes& payload) {
    m_bytes.push_back(0xff);
    m_bytes.push_back(marker);
    Put16(m_bytes, length);
    m_bytes.insert(m_bytes.end(), payload.begin(), payload.end());
    return *this;
}

JpegWriter& JpegWriter::Sof0(uint16_t width, uint16_t height,
                             const std::vector<JpegFrameComponent>& parts, uint8_t precision,
                             uint8_t marker) {
    Bytes payload{precision};
    Put16(payload, height);
    Put16(payload, width);
    payload.push_back(static_cast<uint8_t>(parts.size()));
    for (const JpegFrameComponent& part : parts)
        payload.insert(payload.end(), {part.id, part.sampling, part.quantTable});
    return Segment(marker, payload);
}

JpegWriter& JpegWriter::Dqt(uint8_t id, const std::vector<uint8_t>& values) {
    Bytes payload{id};
    payload.insert(payload.end(), values.begin(), values.end());
    return Segment(0xdb, payload);
}

JpegWriter& JpegWriter::Dht(uint8_t tableClass, uint8_t id, const std::vector<uint8_t>& counts,
                            const std::vector<uint8_t>& symbols) {
    Bytes payload{static_cast<uint8_t>(tableClass << 4 | id)};
    Bytes lengths = counts;
    lengths.resize(16, 0);
    payload.insert(payload.end(), lengths.begin(), lengths.end());
    payload.insert(payload.end(), symbols.begin(), symbols.end());
    return Segment(0xc4, payload);
}

JpegWriter& JpegWriter::Dri(uint16_t interval) {
    Bytes payload;
    Put16(payload, interval);
    return Segment(0xdd, payload);
}

JpegWriter& JpegWriter::Sos(const std::vector<JpegScanComponent>& parts) {
    Bytes payload{static_cast<uint8_t>(parts.size())};
    for (const JpegScanComponent& part : parts)
        payload.insert(payload.end(), {part.id, part.tables});
    payload.insert(payload.end(), {0, 63, 0}); // spectral selection 0..63, no approximation
    return Segment(0xda, payload);
}

JpegWriter& JpegWriter::Raw(const Bytes& bytes) {
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    return *this;
}

Bytes EncodeJpeg(const JpegPlanes& picture, const JpegEncodeOptions& options) {
    jpeg_compress_struct cinfo{};
    ErrorManager errors{};
    cinfo.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = ErrorExit;
    errors.base.emit_message = Silent;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    std::vector<Bytes> padded;
    std::vector<int> stride;
    std::vector<std::vector<JSAMPROW>> rows;
    std::vector<JSAMPARRAY> arrays;
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(buffer);
        throw std::runtime_error(std::string("encode: ") + errors.message);
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(picture.width);
    cinfo.image_height = static_cast<JDIMENSION>(picture.height);
    cinfo.input_components = picture.components;
    cinfo.in_color_space = picture.components == 1 ? JCS_GRAYSCALE : JCS_YCbCr;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, options.quality, TRUE);
    cinfo.raw_data_in = TRUE;
    cinfo.dct_method = JDCT_ISLOW;
    cinfo.optimize_coding = options.optimizeCoding ? TRUE : FALSE;
    cinfo.restart_interval = static_cast<unsigned>(options.restartInterval);
    cinfo.comp_info[0].h_samp_factor = picture.components == 1 ? 1 : options.lumaHorz;
    cinfo.comp_info[0].v_samp_factor = picture.components == 1 ? 1 : options.lumaVert;
    for (int c = 1; c < picture.components; ++c) {
        cinfo.comp_info[c].h_samp_factor = options.chromaHorz;
        cinfo.comp_info[c].v_samp_factor = options.chromaVert;
    }
    jpeg_start_compress(&cinfo, TRUE);

    // Raw input comes in whole iMCU rows of whole blocks: pad by repeating edges.
    const int mcuRows = static_cast<int>(cinfo.total_iMCU_rows);
    const int maxH = cinfo.max_h_samp_factor, maxV = cinfo.max_v_samp_factor;
    const int mcuColumns = (picture.width + 8 * maxH - 1) / (8 * maxH);
    stride.resize(picture.components);
    padded.resize(picture.components);
    for (int c = 0; c < picture.components; ++c) {
        const jpeg_component_info& info = cinfo.comp_info[c];
        stride[c] = mcuColumns * info.h_samp_factor * 8;
        const int rows = mcuRows * info.v_samp_factor * 8;
        padded[c].resize(static_cast<size_t>(stride[c]) * rows);
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < stride[c]; ++x) {
                const int sx = std::min(x, picture.planeWidth[c] - 1);
                const int sy = std::min(y, picture.planeHeight[c] - 1);
                padded[c][static_cast<size_t>(y) * stride[c] + x] =
                    picture.planes[c][static_cast<size_t>(sy) * picture.planeWidth[c] + sx];
            }
    }
    rows.resize(picture.components);
    arrays.resize(picture.components);
    for (int row = 0; row < mcuRows; ++row) {
        for (int c = 0; c < picture.components; ++c) {
            const int v = cinfo.comp_info[c].v_samp_factor * 8;
            rows[c].resize(v);
            for (int i = 0; i < v; ++i)
                rows[c][i] = padded[c].data() + static_cast<size_t>(row * v + i) * stride[c];
            arrays[c] = rows[c].data();
        }
        jpeg_write_raw_data(&cinfo, arrays.data(), static_cast<JDIMENSION>(maxV * 8));
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

JpegPlanes MakeTestPlanes(int width, int height, int components, const JpegEncodeOptions& options,
                          unsigned seed) {
    JpegPlanes picture;
    picture.width = width;
    picture.height = height;
    picture.components = components;
    std::mt19937 random(seed);
    const int maxH = components == 1 ? 1 : std::max(options.lumaHorz, options.chromaHorz);
    const int maxV = components == 1 ? 1 : std::max(options.lumaVert, options.chromaVert);
    for (int c = 0; c < components; ++c) {
        const int h = c == 0 ? (components == 1 ? 1 : options.lumaHorz) : options.chromaHorz;
        const int v = c == 0 ? (components == 1 ? 1 : options.lumaVert) : options.chromaVert;
        const int w = (width * h + maxH - 1) / maxH;
        const int hh = (height * v + maxV - 1) / maxV;
        Bytes plane(static_cast<size_t>(w) * hh);
        for (int y = 0; y < hh; ++y)
            for (int x = 0; x < w; ++x) {
                int value =
                    (x * 255) / std::max(1, w - 1) / 2 + (y * 255) / std::max(1, hh - 1) / 2;
                if (((x / 5) + (y / 7) + c) % 3 == 0) value = 255 - value; // hard edges
                if (x < w / 4 && y < hh / 4)
                    value = (x + y) % 2 ? 255 : 0; // saturated checkerboard
                value += static_cast<int>(random() % 41) - 20;
                plane[static_cast<size_t>(y) * w + x] =
                    static_cast<uint8_t>(std::clamp(value, 0, 255));
            }
        picture.planes.push_back(std::move(plane));
        picture.planeWidth.push_back(w);
        picture.planeHeight.push_back(hh);
    }
    return picture;
}

JpegPlanes DecodeRawPlanes(const Bytes& jpeg) {
    jpeg_decompress_struct cinfo{};
    ErrorManager errors{};
    cinfo.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = ErrorExit;
    errors.base.emit_message = Silent;
    JpegPlanes result;
    std::vector<Bytes> full;
    std::vector<int> stride;
    std::vector<std::vector<JSAMPROW>> rows;
    std::vector<JSAMPARRAY> arrays;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&cinfo);
        throw std::runtime_error(std::string("decode: ") + errors.message);
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.raw_data_out = TRUE;
    cinfo.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&cinfo);
    const int components = cinfo.num_components;
    const int mcuRows = static_cast<int>(cinfo.total_iMCU_rows);
    const int maxH = cinfo.max_h_samp_factor, maxV = cinfo.max_v_samp_factor;
    const int mcuColumns = (static_cast<int>(cinfo.image_width) + 8 * maxH - 1) / (8 * maxH) + 1;
    stride.resize(components);
    full.resize(components);
    for (int c = 0; c < components; ++c) {
        stride[c] = mcuColumns * cinfo.comp_info[c].h_samp_factor * 8;
        full[c].resize(static_cast<size_t>(stride[c]) * mcuRows * cinfo.comp_info[c].v_samp_factor *
                       8);
    }
    rows.resize(components);
    arrays.resize(components);
    for (int row = 0; row < mcuRows; ++row) {
        for (int c = 0; c < components; ++c) {
            const int v = cinfo.comp_info[c].v_samp_factor * 8;
            rows[c].resize(v);
            for (int i = 0; i < v; ++i)
                rows[c][i] = full[c].data() + static_cast<size_t>(row * v + i) * stride[c];
            arrays[c] = rows[c].data();
        }
        jpeg_read_raw_data(&cinfo, arrays.data(), static_cast<JDIMENSION>(maxV * 8));
    }
    result.width = static_cast<int>(cinfo.image_width);
    result.height = static_cast<int>(cinfo.image_height);
    result.components = components;
    for (int c = 0; c < components; ++c) {
        const int w = static_cast<int>(cinfo.comp_info[c].downsampled_width);
        const int h = static_cast<int>(cinfo.comp_info[c].downsampled_height);
        Bytes plane(static_cast<size_t>(w) * h);
        for (int y = 0; y < h; ++y)
            std::copy_n(full[c].data() + static_cast<size_t>(y) * stride[c], w,
                        plane.data() + static_cast<size_t>(y) * w);
        result.planes.push_back(std::move(plane));
        result.planeWidth.push_back(w);
        result.planeHeight.push_back(h);
    }
    jpeg_abort_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return result;
}

long SegmentOffset(const Bytes& jpeg, uint8_t marker) {
    for (size_t i = 0; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xff && jpeg[i + 1] == marker) return static_cast<long>(i);
    return -1;
}

} // namespace qvlt::test
