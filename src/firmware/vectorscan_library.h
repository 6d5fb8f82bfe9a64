// Vectorscan's literal matcher for the batch byte search, bound at its first use; when it cannot
// be loaded the search takes its own pair scan, as it does when the library refuses the CPU.
#pragma once

#include <hs.h>

#include "platform/lazy_library.h"

namespace korvan {

#define KORVAN_VECTORSCAN_FUNCTIONS(F)                                                             \
  F(hs_valid_platform) F(hs_compile_multi) F(hs_free_compile_error) F(hs_alloc_scratch) F(hs_scan) \
  F(hs_free_database) F(hs_free_scratch)

KORVAN_LAZY_TABLE(VectorscanFunctions, KORVAN_VECTORSCAN_FUNCTIONS);

// Defined beside the byte searches.
LazyTable<VectorscanFunctions>& VectorscanLibrary();

}  // namespace korvan
