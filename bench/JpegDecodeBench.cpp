// Baseline decode to YCbCr planes beside the reference codec's raw decode with
// its accurate integer IDCT. Run once as it is and once with JSIMD_FORCENONE=1
// to compare with the reference's plain C path.
#include "module/exif/ByteStream.h"
#include "module/imaging/YCbCrBuffer.h"
#include "module/jpeg/JpegMarkerParser.h"
#include "tests/support/JpegBuilder.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <jpeglib.h>

#include <memory>
#include <vector>

using namespace qvlt::test;

namespace {

// A photo-like picture: smooth gradients with some texture, 4:2:0.
const Bytes& Picture(int width, int height) {
    static std::vector<std::pair<std::pair<int, int>, Bytes>> cache;
    for (auto& entry : cache)
        if (entry.first == std::make_pair(width, height)) return entry.second;
    JpegEncodeOptions options;
    options.quality = 85;
    JpegPlanes planes = MakeTestPlanes(width, height, 3, options, 42);
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < planes.planeHeight[c]; ++y)
            for (int x = 0; x < planes.planeWidth[c]; ++x) {
                // Mostly smooth, as photos are; the test pattern's noise
                // stays in one block row out of four.
                uint8_t& v = planes.planes[c][static_cast<size_t>(y) * planes.planeWidth[c] + x];
                if ((y / 8) % 4 != 0) v = static_cast<uint8_t>((x * 3 + y * 2 + c * 40) & 0xff);
            }
    cache.push_back({{width, height}, EncodeJpeg(planes, options)});
    return cache.back().second;
}

// A sample photo drawn and encoded by another program: mostly flat blocks.
const Bytes& SamplePhoto() {
    static const Bytes bytes = [] {
        Bytes data;
        if (FILE* file = std::fopen(QVLT_SOURCE_DIR "/samples/photos/harbour.jpg", "rb")) {
            int c;
            while ((c = std::fgetc(file)) != EOF)
                data.push_back(static_cast<uint8_t>(c));
            std::fclose(file);
        }
        return data;
    }();
    return bytes;
}

const Bytes& Input(int width, int height, bool sample) {
    return sample ? SamplePhoto() : Picture(width, height);
}

void OwnDecoder(benchmark::State& state, int width, int height, bool sample) {
    const Bytes& jpeg = Input(width, height, sample);
    CMemoryStream stream;
    if (stream.Assign(static_cast<DWORD>(jpeg.size()), jpeg.data()) != 0)
        state.SkipWithError("stream");
    for (auto _ : state) {
        CJpegMarkerParser parser(&stream);
        std::unique_ptr<CYCbCrBuffer> picture;
        if (parser.ParseHeader() != 0 || parser.DecodeAll(picture) != 0)
            state.SkipWithError("decode");
        benchmark::DoNotOptimize(picture->m_pBlock);
    }
    state.SetItemsProcessed(state.iterations() * width * height);
}

void ReferenceDecoder(benchmark::State& state, int width, int height, bool sample) {
    const Bytes& jpeg = Input(width, height, sample);
    std::vector<uint8_t> planes[3];
    std::vector<JSAMPROW> rows[3];
    for (auto _ : state) {
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr errors;
        cinfo.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
        jpeg_read_header(&cinfo, TRUE);
        cinfo.raw_data_out = TRUE;
        cinfo.dct_method = JDCT_ISLOW;
        jpeg_start_decompress(&cinfo);
        JSAMPARRAY arrays[3];
        // The planes are made once, at the first iteration, like ours are
        // part of each decode; the allocation is small beside the decode.
        for (int c = 0; c < cinfo.num_components; ++c) {
            const jpeg_component_info& info = cinfo.comp_info[c];
            const size_t stride = info.width_in_blocks * 8 + 16;
            const size_t total = cinfo.total_iMCU_rows * info.v_samp_factor * 8;
            planes[c].resize(stride * total);
            rows[c].resize(total);
            for (size_t i = 0; i < total; ++i)
                rows[c][i] = planes[c].data() + i * stride;
        }
        for (JDIMENSION row = 0; row < cinfo.total_iMCU_rows; ++row) {
            for (int c = 0; c < cinfo.num_components; ++c)
                arrays[c] = rows[c].data() + row * cinfo.comp_info[c].v_samp_factor * 8;
            jpeg_read_raw_data(&cinfo, arrays, cinfo.max_v_samp_factor * 8);
        }
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        benchmark::DoNotOptimize(planes[0].data());
    }
    state.SetItemsProcessed(state.iterations() * width * height);
}

BENCHMARK_CAPTURE(OwnDecoder, Thumbnail160x120, 160, 120, false);
BENCHMARK_CAPTURE(ReferenceDecoder, Thumbnail160x120, 160, 120, false);
BENCHMARK_CAPTURE(OwnDecoder, Picture1920x1080, 1920, 1080, false);
BENCHMARK_CAPTURE(OwnDecoder, SamplePhoto400x300, 400, 300, true);
BENCHMARK_CAPTURE(ReferenceDecoder, SamplePhoto400x300, 400, 300, true);
BENCHMARK_CAPTURE(ReferenceDecoder, Picture1920x1080, 1920, 1080, false);

} // namespace

BENCHMARK_MAIN();
