#include "platform/lazy_library.h"

namespace korvan::lazy_library {

Binder::Binder(const std::string& soname) : soname_(soname) {
  if (!library_.Open(soname)) failure_ = "the library " + soname + " cannot be loaded (" + library_.Error() + ")";
}

void* Binder::Find(const char* name) {
  if (!failure_.empty()) return nullptr;
  void* address = library_.Symbol(name);
  if (address == nullptr) failure_ = "the library " + soname_ + " has no function " + name;
  return address;
}

std::string Binder::Finish() {
  // Never closed: a table's functions may be called up to the process's very end, from any thread.
  if (failure_.empty()) library_.KeepLoaded();
  return std::move(failure_);
}

}  // namespace korvan::lazy_library
