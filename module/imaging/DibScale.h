// Scaling of a rectangle of a 24-bit bitmap into a 24-bit bitmap of the wanted
// size: the cubic resampler for pictures of at least 8 x 8 pixels, a linear and
// area-average pixel scaler for smaller ones.
#pragma once

#include "module/runtime/DibBuffer.h"

// Replaces the destination's pixels with the region (x0, y0, width, height) of
// the source scaled to the destination's size. Both bitmaps must be 24 bits
// per pixel; an empty region or one reaching outside the source, or a side
// above 32767 pixels, leaves the destination unchanged.
void ScaleDibRegion(CDibBuffer& destination, const CDibBuffer& source, int x0, int y0,
                    int regionWidth, int regionHeight);

// The same through single pixels, with linear stretching and exact area
// averaging per direction.
void ScaleDibRegionSmall(CDibBuffer& destination, const CDibBuffer& source, int x0, int y0,
                         int regionWidth, int regionHeight);
