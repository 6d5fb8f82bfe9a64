// libzip as the patch archives and the phone's jar conversions call it, bound at its first use
// (it pulls in libcrypto and liblzma, none of which the window needs to map).
#pragma once

#include <zip.h>

#include "platform/lazy_library.h"

namespace korvan {

#define KORVAN_ZIP_FUNCTIONS(F)                                                                      \
  F(zip_open) F(zip_close) F(zip_discard) F(zip_get_num_entries) F(zip_name_locate) F(zip_stat_init) \
  F(zip_stat_index) F(zip_fopen_index) F(zip_fread) F(zip_fclose) F(zip_get_error)                   \
  F(zip_file_get_error) F(zip_error_init) F(zip_error_init_with_code) F(zip_error_code_zip)          \
  F(zip_error_strerror) F(zip_error_fini) F(zip_source_buffer_create) F(zip_open_from_source)        \
  F(zip_source_free)

KORVAN_LAZY_TABLE(ZipFunctions, KORVAN_ZIP_FUNCTIONS);

// The soname the build linked against; defined beside the patch archives.
LazyTable<ZipFunctions>& ZipLibrary();

}  // namespace korvan
