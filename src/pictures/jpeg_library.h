// libjpeg as the JPEG reader calls it, bound at its first use. jpeg_create_decompress is a macro
// over jpeg_CreateDecompress, which is what the table binds.
#pragma once

// jpeglib.h needs size_t and FILE declared first.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include "platform/lazy_library.h"

namespace korvan {

#define KORVAN_JPEG_FUNCTIONS(F)                                                                 \
  F(jpeg_std_error) F(jpeg_CreateDecompress) F(jpeg_mem_src) F(jpeg_read_header)                 \
  F(jpeg_start_decompress) F(jpeg_read_scanlines) F(jpeg_finish_decompress) F(jpeg_destroy_decompress)

KORVAN_LAZY_TABLE(JpegFunctions, KORVAN_JPEG_FUNCTIONS);

// Defined beside the JPEG reader.
LazyTable<JpegFunctions>& JpegLibrary();

}  // namespace korvan
