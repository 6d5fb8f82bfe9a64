/*
 * Tests SecretStore, which seals text with a 32-byte key file kept in its folder and opens it
 * again. Protect makes the folder and key on first use and reports failure through Status.
 * Unprotect gives an empty string for any tagged value it cannot open, and returns untagged values
 * unchanged. Open also says why it refused. The tests check file modes, refusal of keys that
 * others could read, swap or own, and replacement of a damaged key.
 */
#include "core/secret_store.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/base64.h"
#include "support/fixtures.h"

namespace korvan {
namespace {

using korvan::testing::ReadFile;
using korvan::testing::TempDir;
using korvan::testing::WriteFile;

// Keeps only the permission bits by masking with 07777, so callers compare exactly with 0600 or
// 0700; a failed stat is reported and yields 0 from the zeroed struct.
mode_t ModeOf(const std::filesystem::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

TEST(SecretStore, SealedValueOpensAndHidesThePlainText) {
  TempDir dir;
  SecretStore store(dir / "cfg" / "korvan");
  // The bytes above 0x7F check that sealing does not assume ASCII or valid UTF-8 input.
  const std::string plain = "pr0xy-\xcf\xe0\xf0\xee\xeb\xfc";  // Windows-1251 bytes too
  std::string stored;
  ASSERT_TRUE(store.Protect(plain, stored).ok);
  EXPECT_TRUE(SecretStore::IsProtected(stored));
  // Neither the plain text nor a line break may appear in the sealed form, so the value fits on
  // one line of a settings file.
  EXPECT_EQ(stored.find("pr0xy"), std::string::npos);
  EXPECT_EQ(stored.find_first_of("\r\n"), std::string::npos);
  EXPECT_EQ(store.Unprotect(stored), plain);

  // A fresh nonce every time.
  std::string again;
  ASSERT_TRUE(store.Protect(plain, again).ok);
  EXPECT_NE(again, stored);
  EXPECT_EQ(store.Unprotect(again), plain);

  std::string empty;
  // An empty secret still produces a tagged value, and that value opens back to empty.
  ASSERT_TRUE(store.Protect("", empty).ok);
  EXPECT_TRUE(SecretStore::IsProtected(empty));
  EXPECT_EQ(store.Unprotect(empty), "");
}

TEST(SecretStore, KeyFileIsPrivate) {
  TempDir dir;
  SecretStore store(dir / "cfg" / "korvan");
  // Constructing a store creates nothing; the key appears only with the first seal.
  EXPECT_FALSE(std::filesystem::exists(store.keyFile()));
  std::string stored;
  ASSERT_TRUE(store.Protect("x", stored).ok);
  ASSERT_TRUE(std::filesystem::exists(store.keyFile()));
  EXPECT_EQ(ModeOf(store.keyFile()), 0600u);
  EXPECT_EQ(ModeOf(store.folder()), 0700u);
  EXPECT_EQ(std::filesystem::file_size(store.keyFile()), 32u);
  // Only the key file is left in the folder (no temporary files).
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(store.folder())) ++entries;
  EXPECT_EQ(entries, 1);
  // The key is kept: a second store over the same folder opens the value.
  EXPECT_EQ(SecretStore(store.folder()).Unprotect(stored), "x");
}

// What is refused is left as it is and said: the value does not open, nothing is sealed with it,
// and the key file keeps its bytes.
TEST(SecretStore, KeysOthersCouldReadOrChooseAreRefused) {
  // Each case spoils a fresh store after one good seal; spoil returns false when it could not make
  // its change, and said is the text both Open and Protect must report.
  struct Case {
    const char* what;
    std::function<bool(const SecretStore&, const std::filesystem::path& elsewhere)> spoil;
    const char* said;
  };
  const std::vector<Case> cases = {
      {"key file open to others", [](const SecretStore& s, const auto&) { return ::chmod(s.keyFile().c_str(), 0644) == 0; },
       "is open to other users (permissions 0644)"},
      {"key file open to the group", [](const SecretStore& s, const auto&) { return ::chmod(s.keyFile().c_str(), 0640) == 0; },
       "is open to other users"},
      {"key folder open to others", [](const SecretStore& s, const auto&) { return ::chmod(s.folder().c_str(), 0755) == 0; },
       "key folder"},
      {"key file is a link",
       [](const SecretStore& s, const std::filesystem::path& elsewhere) {
         // The copy holds the same key bytes, so only the link itself can be the reason for the
         // refusal.
         std::filesystem::copy_file(s.keyFile(), elsewhere / "copy.key");
         std::filesystem::remove(s.keyFile());
         std::filesystem::create_symlink(elsewhere / "copy.key", s.keyFile());
         return true;
       },
       "symbolic link"},
      {"key folder is a link",
       [](const SecretStore& s, const std::filesystem::path& elsewhere) {
         // Renaming moves the folder and its key together, and the link left at the old path makes
         // every path the store uses pass through a link.
         std::filesystem::rename(s.folder(), elsewhere / "moved");
         std::filesystem::create_directory_symlink(elsewhere / "moved", s.folder());
         return true;
       },
       "symbolic link"},
      {"key file of another user",
       [](const SecretStore& s, const auto&) { return ::geteuid() == 0 && ::chown(s.keyFile().c_str(), 65534, 65534) == 0; },
       "belongs to another user"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::filesystem::create_directory(dir / "elsewhere");
    SecretStore store(dir / "korvan");
    std::string stored;
    ASSERT_TRUE(store.Protect("pw", stored).ok);
    const std::string key = ReadFile(store.keyFile());
    if (!c.spoil(store, dir / "elsewhere")) {
      // A spoil that changed nothing is accepted only when not running as root.
      ASSERT_NE(::geteuid(), 0u);
      continue;  // only root can hand a file to another user
    }
    std::string problem;
    EXPECT_FALSE(store.Open(stored, &problem).has_value());
    // Only a substring is checked, so the message may carry more, such as the path or the mode.
    EXPECT_NE(problem.find(c.said), std::string::npos) << problem;
    EXPECT_EQ(store.Unprotect(stored), "");
    std::string again;
    const Status sealed = store.Protect("pw", again);
    EXPECT_FALSE(sealed.ok);
    EXPECT_NE(sealed.message.find(c.said), std::string::npos) << sealed.message;
    EXPECT_TRUE(again.empty());
    EXPECT_EQ(ReadFile(store.keyFile()), key);  // not replaced by a new key
  }
}

TEST(SecretStore, DefaultFolderFollowsXdgConfigHome) {
  TempDir dir;
  ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
  // The default constructor builds its folder as XDG_CONFIG_HOME plus "korvan", and the key file
  // there is named "secret.key".
  SecretStore store;
  EXPECT_EQ(store.folder(), dir.path() / "korvan");
  std::string stored;
  ASSERT_TRUE(store.Protect("secret", stored).ok);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "korvan" / "secret.key"));
  ::unsetenv("XDG_CONFIG_HOME");
}

TEST(SecretStore, CorruptOrForeignValuesOpenAsEmpty) {
  TempDir dir;
  SecretStore store(dir / "a");
  SecretStore other(dir / "b");
  std::string stored, foreign;
  ASSERT_TRUE(store.Protect("password", stored).ok);
  ASSERT_TRUE(other.Protect("password", foreign).ok);

  // Changing one Base64 character past the middle alters the sealed bytes; the ternary makes sure
  // the new character differs from the old one.
  std::string flipped = stored;
  char& c = flipped[flipped.size() / 2 + 4];
  c = (c == 'A') ? 'B' : 'A';

  // The Windows data-protection header (version 1, its provider id) followed by some bytes.
  const std::string windowsBlob = EncodeBase64(std::string(
      "\x01\x00\x00\x00\xD0\x8C\x9D\xDF\x01\x15\xD1\x11\x8C\x7A\x00\xC0\x4F\xC2\x97\xEB\x01\x00\x00\x00", 24));

  // Every case must open as empty: damaged text, wrong length, a bad encoding, a value from
  // another key, and a value in a foreign format.
  const struct {
    const char* what;
    std::string value;
  } cases[] = {
      {"one character changed", flipped},
      {"cut short", stored.substr(0, stored.size() - 8)},
      {"tag only", stored.substr(0, 8)},
      {"not Base64 after the tag", stored.substr(0, 8) + "!!!!"},
      {"odd length", stored.substr(0, stored.size() - 1)},
      {"sealed with another key", foreign},
      {"Windows blob", windowsBlob},
  };
  for (const auto& tc : cases) EXPECT_EQ(store.Unprotect(tc.value), "") << tc.what;
}

TEST(SecretStore, LegacyPlainValuesComeBackAsTheyAre) {
  TempDir dir;
  SecretStore store(dir / "k");
  // "QUJDRA==" is valid Base64 but has no tag, so IsProtected decides by the tag and not by
  // whether the text decodes.
  for (const char* plain : {"hunter2", "abcd1234", "QUJDRA==", "with blank", "\xe0\xe1\xe2"}) {
    EXPECT_FALSE(SecretStore::IsProtected(plain)) << plain;
    EXPECT_EQ(store.Unprotect(plain), plain);
  }
  // Opening never makes a key.
  EXPECT_FALSE(std::filesystem::exists(store.folder()));
}

// A key file of the wrong length makes older values open as empty, and the next Protect writes a
// new 32-byte key with mode 0600 instead of failing.
TEST(SecretStore, DamagedKeyFileIsReplacedOnTheNextSeal) {
  TempDir dir;
  SecretStore store(dir / "k");
  std::string before;
  ASSERT_TRUE(store.Protect("one", before).ok);
  WriteFile(store.keyFile(), "short");
  EXPECT_EQ(store.Unprotect(before), "");
  std::string after;
  ASSERT_TRUE(store.Protect("two", after).ok);
  EXPECT_EQ(std::filesystem::file_size(store.keyFile()), 32u);
  EXPECT_EQ(ModeOf(store.keyFile()), 0600u);
  EXPECT_EQ(store.Unprotect(after), "two");
}

TEST(SecretStore, SealFailsWithoutAUsableFolder) {
  TempDir dir;
  // A regular file where the folder should go makes folder creation fail; Protect then clears its
  // output, even text that was there before.
  WriteFile(dir / "plainfile", "x");
  SecretStore store(dir / "plainfile" / "korvan");
  std::string stored = "left over";
  Status s = store.Protect("secret", stored);
  EXPECT_FALSE(s.ok);
  EXPECT_FALSE(s.message.empty());
  EXPECT_TRUE(stored.empty());
}

}  // namespace
}  // namespace korvan
