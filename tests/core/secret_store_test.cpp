#include "core/secret_store.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "core/base64.h"
#include "support/fixtures.h"

namespace korvan {
namespace {

using korvan::testing::ReadFile;
using korvan::testing::TempDir;
using korvan::testing::WriteFile;

mode_t ModeOf(const std::filesystem::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

TEST(SecretStore, SealedValueOpensAndHidesThePlainText) {
  TempDir dir;
  SecretStore store(dir / "cfg" / "korvan");
  const std::string plain = "pr0xy-\xcf\xe0\xf0\xee\xeb\xfc";  // Windows-1251 bytes too
  std::string stored;
  ASSERT_TRUE(store.Protect(plain, stored).ok);
  EXPECT_TRUE(SecretStore::IsProtected(stored));
  EXPECT_EQ(stored.find("pr0xy"), std::string::npos);
  EXPECT_EQ(stored.find_first_of("\r\n"), std::string::npos);
  EXPECT_EQ(store.Unprotect(stored), plain);

  // A fresh nonce every time.
  std::string again;
  ASSERT_TRUE(store.Protect(plain, again).ok);
  EXPECT_NE(again, stored);
  EXPECT_EQ(store.Unprotect(again), plain);

  std::string empty;
  ASSERT_TRUE(store.Protect("", empty).ok);
  EXPECT_TRUE(SecretStore::IsProtected(empty));
  EXPECT_EQ(store.Unprotect(empty), "");
}

TEST(SecretStore, KeyFileIsPrivate) {
  TempDir dir;
  SecretStore store(dir / "cfg" / "korvan");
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

TEST(SecretStore, AKeyOthersCanReadIsMadePrivateAgain) {
  TempDir dir;
  SecretStore store(dir / "korvan");
  std::string stored;
  ASSERT_TRUE(store.Protect("pw", stored).ok);
  ASSERT_EQ(::chmod(store.keyFile().c_str(), 0644), 0);
  EXPECT_EQ(store.Unprotect(stored), "pw");
  EXPECT_EQ(ModeOf(store.keyFile()), 0600u);
  ASSERT_EQ(::chmod(store.keyFile().c_str(), 0640), 0);
  std::string again;
  ASSERT_TRUE(store.Protect("pw", again).ok);
  EXPECT_EQ(ModeOf(store.keyFile()), 0600u);
  EXPECT_EQ(store.Unprotect(again), "pw");
}

TEST(SecretStore, DefaultFolderFollowsXdgConfigHome) {
  TempDir dir;
  ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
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

  std::string flipped = stored;
  char& c = flipped[flipped.size() / 2 + 4];
  c = (c == 'A') ? 'B' : 'A';

  // The Windows data-protection header (version 1, its provider id) followed by some bytes.
  const std::string windowsBlob = EncodeBase64(std::string(
      "\x01\x00\x00\x00\xD0\x8C\x9D\xDF\x01\x15\xD1\x11\x8C\x7A\x00\xC0\x4F\xC2\x97\xEB\x01\x00\x00\x00", 24));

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
  for (const char* plain : {"hunter2", "abcd1234", "QUJDRA==", "with blank", "\xe0\xe1\xe2"}) {
    EXPECT_FALSE(SecretStore::IsProtected(plain)) << plain;
    EXPECT_EQ(store.Unprotect(plain), plain);
  }
  // Opening never makes a key.
  EXPECT_FALSE(std::filesystem::exists(store.folder()));
}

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
