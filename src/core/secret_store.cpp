#include "core/secret_store.h"

#include <fcntl.h>
#include <string.h>  // explicit_bzero
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <optional>
#include <system_error>
#include <utility>

#include "core/base64.h"
#include "core/sodium_library.h"
#include "platform/atomic_file.h"
#include "platform/file_read.h"
#include "platform/program_folder.h"

namespace korvan {

LazyTable<SodiumFunctions>& SodiumLibrary() {
  static LazyTable<SodiumFunctions> library(KORVAN_LIBSODIUM_SONAME);
  return library;
}

namespace {

// Six bytes, so the Base64 text of every sealed value starts with the same eight characters.
constexpr std::string_view kTag = "KRVNS1";
constexpr std::size_t kKeySize = crypto_secretbox_KEYBYTES;
constexpr std::size_t kNonceSize = crypto_secretbox_NONCEBYTES;
constexpr std::size_t kMacSize = crypto_secretbox_MACBYTES;

// What the Windows data-protection facility puts in front of every blob (version 1 and its
// provider id). Settings files carried over from Windows hold such blobs; they cannot be opened
// here and must not be taken for a plain password.
constexpr std::uint8_t kWindowsBlobHeader[] = {0x01, 0x00, 0x00, 0x00, 0xD0, 0x8C, 0x9D, 0xDF, 0x01, 0x15,
                                               0xD1, 0x11, 0x8C, 0x7A, 0x00, 0xC0, 0x4F, 0xC2, 0x97, 0xEB};

using Key = std::array<unsigned char, kKeySize>;

// Wipes the key when it goes out of scope (explicit_bzero: a wipe the compiler keeps, and one
// that needs no library).
struct KeyHolder {
  Key key{};
  ~KeyHolder() { explicit_bzero(key.data(), key.size()); }
};

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Strict reading of the standard alphabet with "=" padding: whole quads only, no blanks, padding
// only at the end. False for anything else.
bool DecodeBase64(std::string_view text, std::string& out) {
  out.clear();
  if (text.size() % 4 != 0) return false;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int v[4];
    int pad = 0;
    for (int j = 0; j < 4; ++j) {
      const char c = text[i + static_cast<std::size_t>(j)];
      if (c == '=' && last && j >= 2) {
        v[j] = 0;
        ++pad;
        continue;
      }
      if (pad > 0) return false;  // a letter after "="
      v[j] = Base64Value(c);
      if (v[j] < 0) return false;
    }
    const std::uint32_t quad = (static_cast<std::uint32_t>(v[0]) << 18) | (static_cast<std::uint32_t>(v[1]) << 12) |
                               (static_cast<std::uint32_t>(v[2]) << 6) | static_cast<std::uint32_t>(v[3]);
    out += static_cast<char>((quad >> 16) & 0xFF);
    if (pad < 2) out += static_cast<char>((quad >> 8) & 0xFF);
    if (pad < 1) out += static_cast<char>(quad & 0xFF);
  }
  return true;
}

// The library once started; null with `problem` saying why when it cannot be loaded or started.
const SodiumFunctions* Sodium(std::string& problem) {
  const SodiumFunctions* sodium = SodiumLibrary().Get();
  if (sodium == nullptr) {
    problem = SodiumLibrary().Failure();
  } else if (sodium->sodium_init() < 0) {
    problem = "The encryption library could not be started";
    sodium = nullptr;
  }
  return sodium;
}

const std::string& TagPrefix() {
  static const std::string prefix = EncodeBase64(kTag);
  return prefix;
}

std::string ErrnoText(const std::string& what, const std::filesystem::path& p, int err) {
  return what + " " + p.string() + ": " + std::strerror(err);
}

std::string Octal(unsigned mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", mode & 07777);
  return text;
}

// A key or its folder that another user owns, or that group or others may use, would give the
// password away (or be a key someone else chose): it is refused, never repaired quietly.
Status CheckPrivate(const std::filesystem::path& p, std::string_view what, uid_t owner, unsigned mode) {
  if (owner != ::geteuid()) {
    return Status::Fail("The " + std::string(what) + " " + p.string() +
                        " belongs to another user, so it is not used for the proxy password.");
  }
  if ((mode & 077) != 0) {
    return Status::Fail("The " + std::string(what) + " " + p.string() + " is open to other users (permissions " +
                        Octal(mode) + "), so it is not used for the proxy password. Make it private (chmod " +
                        (what == "key folder" ? "700" : "600") + ") or remove it.");
  }
  return Status::Ok();
}

enum class KeyState { Ok, Missing, Refused };

// The folder, opened without following a symbolic link; -1 with Missing when it does not exist.
KeyState OpenKeyFolder(const std::filesystem::path& folder, int& fd, std::string& problem) {
  fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return KeyState::Missing;
    problem = errno == ELOOP || errno == ENOTDIR
                  ? "The key folder " + folder.string() + " is a symbolic link or not a folder, so it is not used."
                  : ErrnoText("Cannot open the key folder", folder, errno);
    return KeyState::Refused;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    problem = ErrnoText("Cannot open the key folder", folder, errno);
  } else if (Status s = CheckPrivate(folder, "key folder", st.st_uid, st.st_mode); !s) {
    problem = s.message;
  } else {
    return KeyState::Ok;
  }
  ::close(fd);
  fd = -1;
  return KeyState::Refused;
}

// Reads the key of `folder`: Missing when there is none yet (no folder, no file, or a file that
// does not hold a key), Refused with `problem` when what is there must not be used.
KeyState ReadKey(const std::filesystem::path& folder, Key& key, std::string& problem) {
  int folderFd = -1;
  if (KeyState state = OpenKeyFolder(folder, folderFd, problem); state != KeyState::Ok) return state;
  const std::filesystem::path file = folder / SecretStore::kKeyFileName;
  RegularFile in;
  const Status opened = in.Open(std::string(SecretStore::kKeyFileName), true, folderFd);
  ::close(folderFd);
  if (!opened) {
    if (in.openError() == ENOENT) return KeyState::Missing;
    problem = "The key file " + file.string() + " cannot be used: " + opened.message + ".";
    return KeyState::Refused;
  }
  if (Status s = CheckPrivate(file, "key file", in.owner(), in.mode()); !s) {
    problem = s.message;
    return KeyState::Refused;
  }
  if (in.size() != kKeySize) return KeyState::Missing;
  std::size_t got = 0;
  if (Status s = in.Read(key.data(), key.size(), got); !s || got != kKeySize) {
    explicit_bzero(key.data(), key.size());
    if (!s) {
      problem = "The key file " + file.string() + " cannot be read: " + s.message + ".";
      return KeyState::Refused;
    }
    return KeyState::Missing;
  }
  return KeyState::Ok;
}

// Makes a new key in `folder` (and the folder when it is missing).
Status WriteNewKey(const SodiumFunctions& sodium, const std::filesystem::path& folder) {
  std::error_code ec;
  if (folder.has_parent_path()) std::filesystem::create_directories(folder.parent_path(), ec);
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    return Status::Fail(ErrnoText("Cannot create the folder", folder, errno));
  KeyHolder fresh;
  sodium.randombytes_buf(fresh.key.data(), fresh.key.size());
  // 0600 from the start: the key is never readable by others, not even for a moment.
  AtomicWriteOptions options;
  options.newFileMode = 0600;
  return WriteFileAtomic(folder / SecretStore::kKeyFileName,
                         std::span<const std::uint8_t>(fresh.key.data(), fresh.key.size()), options);
}

// Reads the key, making a new one when there is none (or the file does not hold one). The new
// key is read back through every check, so that a key another instance wrote at the same moment
// is the one used.
Status ObtainKey(const SodiumFunctions& sodium, const std::filesystem::path& folder, Key& key) {
  if (folder.empty()) return Status::Fail("There is no configuration folder for the key of the proxy password");
  for (int attempt = 0;; ++attempt) {
    std::string problem;
    switch (ReadKey(folder, key, problem)) {
      case KeyState::Ok:
        return Status::Ok();
      case KeyState::Refused:
        return Status::Fail(problem);
      case KeyState::Missing:
        break;
    }
    if (attempt != 0) return Status::Fail("Cannot read the key file " + (folder / SecretStore::kKeyFileName).string());
    if (Status s = WriteNewKey(sodium, folder); !s) return s;
  }
}

bool IsWindowsBlob(std::string_view stored) {
  if (stored.size() < 28) return false;  // Base64 of the header alone is 28 characters
  std::string bytes;
  if (!DecodeBase64(stored, bytes) || bytes.size() < sizeof kWindowsBlobHeader) return false;
  return std::memcmp(bytes.data(), kWindowsBlobHeader, sizeof kWindowsBlobHeader) == 0;
}

}  // namespace

SecretStore::SecretStore() : folder_(UserConfigFolder().empty() ? std::filesystem::path() : UserConfigFolder() / "korvan") {}

SecretStore::SecretStore(std::filesystem::path folder) : folder_(std::move(folder)) {}

bool SecretStore::IsProtected(std::string_view stored) { return stored.starts_with(TagPrefix()); }

Status SecretStore::Protect(std::string_view plain, std::string& stored) const {
  stored.clear();
  std::string problem;
  const SodiumFunctions* sodium = Sodium(problem);
  if (sodium == nullptr) return Status::Fail(problem);
  KeyHolder k;
  if (Status s = ObtainKey(*sodium, folder_, k.key); !s) return s;

  std::string blob(kTag.size() + kNonceSize + kMacSize + plain.size(), '\0');
  auto* out = reinterpret_cast<unsigned char*>(blob.data());
  std::memcpy(out, kTag.data(), kTag.size());
  unsigned char* nonce = out + kTag.size();
  sodium->randombytes_buf(nonce, kNonceSize);
  if (sodium->crypto_secretbox_easy(nonce + kNonceSize, reinterpret_cast<const unsigned char*>(plain.data()),
                                    plain.size(), nonce, k.key.data()) != 0)
    return Status::Fail("The proxy password could not be encrypted");
  stored = EncodeBase64(blob);
  return Status::Ok();
}

std::optional<std::string> SecretStore::Open(std::string_view stored, std::string* problem) const {
  if (!IsProtected(stored)) {
    if (IsWindowsBlob(stored)) return std::nullopt;
    return std::string(stored);
  }
  std::string blob;
  if (!DecodeBase64(stored, blob) || blob.size() < kTag.size() + kNonceSize + kMacSize) return std::nullopt;
  std::string why;
  const SodiumFunctions* sodium = Sodium(why);
  if (sodium == nullptr) {
    if (problem != nullptr) *problem = why;
    return std::nullopt;
  }
  KeyHolder k;
  if (folder_.empty() || ReadKey(folder_, k.key, why) != KeyState::Ok) {
    if (problem != nullptr) *problem = why;
    return std::nullopt;
  }
  const auto* in = reinterpret_cast<const unsigned char*>(blob.data());
  const unsigned char* nonce = in + kTag.size();
  const unsigned char* box = nonce + kNonceSize;
  const std::size_t boxSize = blob.size() - kTag.size() - kNonceSize;
  std::string plain(boxSize - kMacSize, '\0');
  if (sodium->crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), box, boxSize, nonce,
                                         k.key.data()) != 0)
    return std::nullopt;
  return plain;
}

std::string SecretStore::Unprotect(std::string_view stored) const { return Open(stored).value_or(std::string()); }

}  // namespace korvan
