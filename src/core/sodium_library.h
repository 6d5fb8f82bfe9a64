// libsodium as the proxy password's seal calls it, bound at its first use.
#pragma once

#include <sodium.h>

#include "platform/lazy_library.h"

namespace korvan {

#define KORVAN_SODIUM_FUNCTIONS(F) \
  F(sodium_init) F(randombytes_buf) F(crypto_secretbox_easy) F(crypto_secretbox_open_easy)

KORVAN_LAZY_TABLE(SodiumFunctions, KORVAN_SODIUM_FUNCTIONS);

// Defined beside the secret store.
LazyTable<SodiumFunctions>& SodiumLibrary();

}  // namespace korvan
