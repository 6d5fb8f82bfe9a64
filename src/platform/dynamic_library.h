// A shared library loaded by path at run time (dlopen), closed with the object.
#pragma once

#include <filesystem>
#include <string>

namespace korvan {

class DynamicLibrary {
 public:
  DynamicLibrary() = default;
  ~DynamicLibrary() { Close(); }
  DynamicLibrary(DynamicLibrary&& other) noexcept;
  DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;

  // False when the library cannot be loaded; Error() then tells why. A name without a slash is
  // looked for on the system's library path, so callers pass a path to load from a folder.
  bool Open(const std::filesystem::path& path);
  void Close();
  // Lets go of the library without closing it: it stays loaded until the process ends.
  void KeepLoaded() { handle_ = nullptr; }
  bool IsOpen() const { return handle_ != nullptr; }

  // The address of an exported symbol, null when the library does not export it.
  void* Symbol(const char* name) const;
  template <typename F>
  F Function(const char* name) const {
    return reinterpret_cast<F>(Symbol(name));
  }

  const std::string& Error() const { return error_; }

 private:
  void* handle_ = nullptr;
  std::string error_;
};

}  // namespace korvan
