// The parts of the JPEG builder that need the reference codec (libjpeg).
#include "tests/support/JpegBuilder.h"

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <stdexcept>

namespace qvlt::test {

namespace {

// The reference codec reports errors by calling error_exit, which must not
// return: jump back to the caller's setjmp.
struct ErrorManager {
    // Must stay the first member: the codec keeps only a pointer to this base, and ErrorExit casts
    // it back to the whole struct.
    jpeg_error_mgr base;
    std::jmp_buf jump;
    // Formatted before the jump, while the codec's state still exists, and read after that state
    // has been destroyed.
    char message[JMSG_LENGTH_MAX];
};

void ErrorExit(j_common_ptr cinfo) {
    auto* manager = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, manager->message);
    // The nonzero value sends setjmp's caller into its cleanup branch. Jumping there avoids
    // throwing a C++ exception through the library's C frames.
    std::longjmp(manager->jump, 1);
}

// Takes the place of the codec's message output, so warnings about damaged data neither print nor
// stop the work.
void Silent(j_common_ptr, int) {}

} // namespace

// The answer is fixed because this source itself needs libjpeg to build.
bool HaveReferenceCodec() {
    return true;
}

// Hands the planes to the codec as raw component data, so it neither converts colours nor
// downsamples; the samples go straight to the transform.
Bytes EncodeJpeg(const JpegPlanes& picture, const JpegEncodeOptions& options) {
    jpeg_compress_struct cinfo{};
    ErrorManager errors{};
    cinfo.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = ErrorExit;
    errors.base.emit_message = Silent;
    // Allocated by the codec's memory destination but owned by this function, which frees it on
    // both the normal and the error path.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // The containers are declared before setjmp so that an error jump does not skip their
    // construction or destruction; the throw below then releases them.
    std::vector<Bytes> padded;
    std::vector<int> stride;
    std::vector<std::vector<JSAMPROW>> rows;
    std::vector<JSAMPARRAY> arrays;
    // Zero on the first pass. An error in a later codec call returns here a second time with 1.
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
    // Has to be set before jpeg_set_defaults, which derives the stream's colour space and
    // components from it.
    cinfo.in_color_space = picture.components == 1 ? JCS_GRAYSCALE : JCS_YCbCr;
    jpeg_set_defaults(&cinfo);
    // TRUE limits the quantiser steps to 255, as a baseline stream requires.
    jpeg_set_quality(&cinfo, options.quality, TRUE);
    cinfo.raw_data_in = TRUE;
    cinfo.dct_method = JDCT_ISLOW;
    cinfo.optimize_coding = options.optimizeCoding ? TRUE : FALSE;
    cinfo.restart_interval = static_cast<unsigned>(options.restartInterval);
    // These overwrite the sampling that jpeg_set_defaults chose, and must be in place before
    // jpeg_start_compress works out the MCU layout from them.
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
    // Rounds up to whole MCUs: width 17 with maxH 2 gives (17 + 15) / 16 = 2 columns, so the luma
    // stride is 32 and a chroma stride with factor 1 is 16.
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
                // Coordinates past the plane stay on its last column or row, so the padding adds
                // no artificial edge to the border blocks.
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
            // The pointers lead into padded, which must not be resized from here on.
            for (int i = 0; i < v; ++i)
                rows[c][i] = padded[c].data() + static_cast<size_t>(row * v + i) * stride[c];
            arrays[c] = rows[c].data();
        }
        // Each call consumes one iMCU row, counted in lines of the tallest component: with maxV 2
        // that is 16 luma lines and 8 lines of chroma with factor 1.
        jpeg_write_raw_data(&cinfo, arrays.data(), static_cast<JDIMENSION>(maxV * 8));
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // Buffer and size are final only after jpeg_finish_compress, and the copy must come before the
    // free.
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// Reads whole blocks into padded planes first, then copies out the part that belongs to the
// picture.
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
    // There is no buffer to free here, as the codec reads straight from the caller's bytes.
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&cinfo);
        throw std::runtime_error(std::string("decode: ") + errors.message);
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&cinfo, TRUE);
    // Set after jpeg_read_header, which fills in default decoding parameters, and before
    // jpeg_start_decompress, which acts on them.
    cinfo.raw_data_out = TRUE;
    cinfo.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&cinfo);
    const int components = cinfo.num_components;
    const int mcuRows = static_cast<int>(cinfo.total_iMCU_rows);
    const int maxH = cinfo.max_h_samp_factor, maxV = cinfo.max_v_samp_factor;
    // One MCU column more than the rounded-up width: 17 with maxH 2 gives 3, not 2. The extra
    // space is dropped with the rest of the padding.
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
            // Points at the lines of this iMCU row inside full, so the codec writes its output
            // directly in place.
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
        // The component's true size without block padding: 9 for a 17-wide picture with factor 1
        // of 2. Copying line by line is needed because the stride is larger.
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
    // Ends the decoding without jpeg_finish_decompress, which would read on to the end of the
    // image.
    jpeg_abort_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return result;
}

} // namespace qvlt::test
