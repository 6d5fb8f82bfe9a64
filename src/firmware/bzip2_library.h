// libbz2 as the ".smpbz" packs and the patch server's lists need it, bound at its first use.
#pragma once

#include <bzlib.h>

#include "platform/lazy_library.h"

namespace korvan {

#define KORVAN_BZIP2_FUNCTIONS(F) F(BZ2_bzDecompressInit) F(BZ2_bzDecompress) F(BZ2_bzDecompressEnd)

KORVAN_LAZY_TABLE(Bzip2Functions, KORVAN_BZIP2_FUNCTIONS);

// Defined beside the patch archives.
LazyTable<Bzip2Functions>& Bzip2Library();

}  // namespace korvan
