// Resampling of packed 3-byte pictures (rows of exactly width * 3 bytes, top
// row first; the three bytes of a pixel are independent channels): a region
// is cut to the destination's aspect ratio, centred, and scaled to fill the
// destination with a separable cubic filter of 4 to 8 taps, or, for strong
// reductions, box-averaged to twice the destination size first.
#pragma once

#include <cstddef>
#include <cstdint>

// Statuses of the resampler.
constexpr int RESAMPLE_OK = 0;
constexpr int RESAMPLE_E_RINGS = 3500;        // rings, kernel table or box rows not obtained
constexpr int RESAMPLE_E_WEIGHTS = 3501;      // weight table not obtained
constexpr int RESAMPLE_E_POSITIONS = 3502;    // position table not obtained
constexpr int RESAMPLE_E_RUNS = 3503;         // run table or box bounds not obtained
constexpr int RESAMPLE_E_SOURCE_SIZE = 3504;  // source side below 8 or above 32767 pixels
constexpr int RESAMPLE_E_DEST_SIZE = 3505;    // destination side below 8 or above 32767 pixels
constexpr int RESAMPLE_E_REGION_SIZE = 3506;  // region empty, or wider or higher than the source
constexpr int RESAMPLE_E_REGION_PLACE = 3507; // region reaches outside the source
constexpr int RESAMPLE_E_PARAMETER = 3508;    // cubic parameter outside -1.5 ... -0.5

// Source positions are held in 16 bits.
constexpr int RESAMPLE_MIN_SIDE = 8;
constexpr int RESAMPLE_MAX_SIDE = 32767;

// The cubic parameter the picture scaler uses.
constexpr double RESAMPLE_CUBIC_A = -0.75;

struct CropRect {
    int width;  // cut width
    int height; // cut height
    int left;   // cut left, in source pixels
    int top;    // cut top
    float s;    // destination width / cut width, the scale of both axes
};

// The largest part of the region with the destination's aspect ratio, centred
// in it. Each side of the cut is at least one pixel.
CropRect CropToAspect(int regionWidth, int regionHeight, int destinationWidth,
                      int destinationHeight, int x0, int y0);

// Tap count chosen for scale s: 4 ... 8, or 0 for the box path.
int ChooseResampleTaps(float s);

[[nodiscard]] int ResamplePicture(const uint8_t* source, int sourceWidth, int sourceHeight,
                                  uint8_t* destination, int destinationWidth,
                                  int destinationHeight);
// ResamplePicture for pictures whose rows lie sourceStride and destinationStride
// bytes apart (at least 3 * width), such as a region inside a bitmap.
[[nodiscard]] int ResamplePictureRows(const uint8_t* source, size_t sourceStride, int sourceWidth,
                                      int sourceHeight, uint8_t* destination,
                                      size_t destinationStride, int destinationWidth,
                                      int destinationHeight);
[[nodiscard]] int ResamplePictureRegion(const uint8_t* source, int sourceWidth, int sourceHeight,
                                        uint8_t* destination, int destinationWidth,
                                        int destinationHeight, int x0, int y0, int regionWidth,
                                        int regionHeight);
[[nodiscard]] int ResampleCubic(const uint8_t* source, int sourceWidth, int sourceHeight,
                                uint8_t* destination, int destinationWidth, int destinationHeight,
                                int x0, int y0, int regionWidth, int regionHeight, double a,
                                int taps);
[[nodiscard]] int ResampleBoxCubic(const uint8_t* source, int sourceWidth, int sourceHeight,
                                   uint8_t* destination, int destinationWidth,
                                   int destinationHeight, int x0, int y0, int regionWidth,
                                   int regionHeight, double a);

// bound[i] = floor(i * (1 / s) * 0.5) for i = 0 ... m.
void BuildBoxBounds(int32_t* bounds, int m, float s);
