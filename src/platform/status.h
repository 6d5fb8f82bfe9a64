// A success flag with the reason for a failure; crosses component borders instead of exceptions.
#pragma once

#include <filesystem>
#include <string>
#include <utility>

namespace korvan {

struct [[nodiscard]] Status {
  bool ok = true;
  std::string message;  // UTF-8, meant for the user when !ok

  static Status Ok() { return {}; }
  static Status Fail(std::string why) { return {false, std::move(why)}; }
  explicit operator bool() const { return ok; }
};

// A path in double quotes, as messages name files.
inline std::string QuotedPath(const std::filesystem::path& path) { return "\"" + path.string() + "\""; }

}  // namespace korvan
