// Accurate integer inverse DCT of one 8x8 block (Loeffler, Ligtenberg and
// Moschytz, "Practical fast 1-D DCT algorithms with 11 multiplications", as the
// IJG library's slow integer IDCT computes it), with its output level-shifted
// by 128 and limited to 0..255.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

// pCoefficients: 64 dequantised coefficients in natural (row-major) order, each
// of magnitude below 2^23. pOutput: 8 rows of 8 samples, nStride bytes apart.
void JpegIdctIslow(const int32_t* pCoefficients, BYTE* pOutput, size_t nStride);

// The forms of the transform; all give the same samples. The widest that the
// build and the processor have is used.
enum class JpegIdctForm { Plain, Sse2, Avx2 };
// For tests: use this form; false (and no change) when it is not available.
bool SetJpegIdctForm(JpegIdctForm form);
void ResetJpegIdctForm();
