// A system library bound at its first use instead of at start-up, so that the program maps its
// window without loading it (and what it pulls in). It is loaded once, by whichever thread asks
// first, and never closed. Its functions sit in a table whose member types are the library's own
// declarations (decltype(&::name)), so the compiler checks every signature:
//
//   #define KORVAN_BZIP2_FUNCTIONS(F) F(BZ2_bzDecompressInit) F(BZ2_bzDecompress)
//   KORVAN_LAZY_TABLE(Bzip2Functions, KORVAN_BZIP2_FUNCTIONS);
//   LazyTable<Bzip2Functions>& Bzip2Library();  // a static LazyTable of the linked soname
//
// A function that the header makes a macro is bound under the name it expands to.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <utility>

#include "platform/dynamic_library.h"

namespace korvan {

#define KORVAN_LAZY_FUNCTION(name) decltype(&::name) name = nullptr;
#define KORVAN_LAZY_BIND(name) bind(name, #name);
// The struct `Table` with a member for each function that FUNCTIONS(F) lists as F(name).
#define KORVAN_LAZY_TABLE(Table, FUNCTIONS) \
  struct Table {                            \
    FUNCTIONS(KORVAN_LAZY_FUNCTION)         \
    template <typename Bind>                \
    void BindEach(Bind& bind) {             \
      FUNCTIONS(KORVAN_LAZY_BIND)           \
    }                                       \
  }

namespace lazy_library {

// Opens `soname` and looks up each function a table asks for; the first failure is kept.
class Binder {
 public:
  explicit Binder(const std::string& soname);

  template <typename F>
  void operator()(F& slot, const char* name) {
    slot = reinterpret_cast<F>(Find(name));
  }
  // "" when the library loaded and had every function, and it then stays loaded for good; else
  // what went wrong, naming the library.
  std::string Finish();

 private:
  void* Find(const char* name);

  const std::string& soname_;
  DynamicLibrary library_;
  std::string failure_;
};

}  // namespace lazy_library

template <typename Table>
class LazyTable {
 public:
  explicit LazyTable(std::string soname) : soname_(std::move(soname)) {}
  LazyTable(const LazyTable&) = delete;
  LazyTable& operator=(const LazyTable&) = delete;

  // The bound functions, null when the library cannot be loaded or lacks one of them; Failure()
  // then says which library and why.
  const Table* Get() {
    if (LazyTable* standIn = standIn_.load(std::memory_order_acquire)) return standIn->Get();
    std::call_once(once_, [this] {
      lazy_library::Binder binder(soname_);
      table_.BindEach(binder);
      failure_ = binder.Finish();
    });
    return failure_.empty() ? &table_ : nullptr;
  }
  const std::string& Failure() {
    if (LazyTable* standIn = standIn_.load(std::memory_order_acquire)) return standIn->Failure();
    return failure_;
  }

  // For tests: while it lives, the table answers as one of `soname` would (a library that is not
  // there, say), whether the real one is loaded already or not.
  class StandIn;

 private:
  std::string soname_;
  std::once_flag once_;
  Table table_{};
  std::string failure_;
  std::atomic<LazyTable*> standIn_{nullptr};
};

template <typename Table>
class LazyTable<Table>::StandIn {
 public:
  StandIn(LazyTable& table, std::string soname) : table_(table), standIn_(std::move(soname)) {
    table_.standIn_.store(&standIn_, std::memory_order_release);
  }
  ~StandIn() { table_.standIn_.store(nullptr, std::memory_order_release); }
  StandIn(const StandIn&) = delete;
  StandIn& operator=(const StandIn&) = delete;

 private:
  LazyTable& table_;
  LazyTable standIn_;
};

}  // namespace korvan
