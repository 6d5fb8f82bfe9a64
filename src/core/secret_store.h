// Keeps a short secret (the proxy password) out of the settings file in the clear: it is sealed
// with libsodium's secretbox (bound at its first use) under a random per-user key kept in a 0600
// file in the user's configuration folder. The settings hold Base64 of tag, nonce and box. A key
// file or folder that is a symbolic link, belongs to another user or is open to group or others
// is refused.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace korvan {

class SecretStore {
 public:
  static constexpr std::string_view kKeyFileName = "secret.key";

  // The key lives in UserConfigFolder() / "korvan".
  SecretStore();
  // The key lives in `folder` (tests, or another configuration folder).
  explicit SecretStore(std::filesystem::path folder);

  // Seals `plain`; the key file (and its folder) is made on first use. Fails, saying why, when
  // the encryption library cannot be loaded, the key cannot be made or what is there is refused.
  Status Protect(std::string_view plain, std::string& stored) const;
  // The plain text of a stored value: a sealed value opened with our key; "" for a sealed value
  // that does not open (corrupt, or sealed with another key) and for a value sealed by another
  // protection scheme; any other text is an older plain value and comes back as it stands.
  std::string Unprotect(std::string_view stored) const;
  // The same, but nullopt for a sealed value that does not open here; `problem` (when given)
  // then says why when the key itself was refused or the encryption library cannot be loaded,
  // and stays as it was otherwise.
  std::optional<std::string> Open(std::string_view stored, std::string* problem = nullptr) const;

  // True when `stored` carries our tag (whether or not it opens).
  static bool IsProtected(std::string_view stored);

  const std::filesystem::path& folder() const { return folder_; }
  std::filesystem::path keyFile() const { return folder_ / kKeyFileName; }

 private:
  std::filesystem::path folder_;
};

}  // namespace korvan
