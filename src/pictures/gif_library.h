// giflib as the GIF reader calls it, bound at its first use.
#pragma once

#include <gif_lib.h>

#include "platform/lazy_library.h"

namespace korvan {

#define KORVAN_GIF_FUNCTIONS(F)                                                               \
  F(DGifOpen) F(DGifCloseFile) F(DGifGetRecordType) F(DGifGetExtension) F(DGifGetExtensionNext) \
  F(DGifGetImageDesc) F(DGifGetLine)

KORVAN_LAZY_TABLE(GifFunctions, KORVAN_GIF_FUNCTIONS);

// Defined beside the GIF reader.
LazyTable<GifFunctions>& GifLibrary();

}  // namespace korvan
