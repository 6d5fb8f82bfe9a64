// Resizing 24-bit bitmaps with one of seven reconstruction filters, in two separable passes
// (rows, then columns) with integer weights scaled by 256.
#pragma once

#include "core/bitmap.h"
#include "platform/status.h"

namespace korvan {

enum class ResampleFilter : int {
  Box = 0,
  Triangle = 1,
  Hermite = 2,
  Bell = 3,
  BSpline = 4,
  Lanczos3 = 5,
  Mitchell = 6,
};

// Half-width of the kernel in source pixels.
float DefaultSupport(ResampleFilter filter);
// The kernel, evaluated in single precision; 0 for an unknown filter.
float ResampleKernel(ResampleFilter filter, float x);

// Resamples the whole source into the destination at the destination's current size.
// support <= 0 means the filter's default. A zero-sized source or destination changes nothing.
Status ResampleInto(ResampleFilter filter, Bitmap& destination, const Bitmap& source, float support = 0);

// Replaces the bitmap by a resampled copy of width x height (0 gives an empty bitmap).
Status ResizeBitmap(int width, int height, ResampleFilter filter, Bitmap& bitmap, float support = 0);

}  // namespace korvan
