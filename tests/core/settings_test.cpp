/*
 * Exercises loading and saving of the INI settings through LoadSettings and SaveSettings, with a
 * SecretStore under a temporary folder sealing the proxy password. Most tests start from Fresh,
 * which fixes the created-window geometry before defaults are applied, then either load text
 * written to Korvan.ini through LoadText or save and read the raw file back to compare bytes. The
 * cases pin down how a round trip keeps unknown keys, comments and section order, and how each key
 * falls back on bad input. They also cover the history section, refusal of line breaks, the
 * password sealing rules, and failures on odd or unwritable paths. The last cases cover the update
 * address rule and window placement across screens.
 */
#include "core/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <functional>
#include <string>

#include "core/base64.h"
#include "core/secret_store.h"
#include "core/sodium_library.h"
#include "support/fixtures.h"

namespace korvan {
namespace {

using korvan::testing::ReadFile;
using korvan::testing::TempDir;
using korvan::testing::WriteFile;

// Each test gets its own temporary folder: the secret store is rooted inside it, and file is the
// settings path every helper reads and writes.
class SettingsTest : public ::testing::Test {
 protected:
  TempDir dir;
  // Declared after dir, so dir is constructed first and its path is ready when secrets is built
  // from it.
  SecretStore secrets{dir / "config" / "korvan"};
  std::filesystem::path file = dir / "Korvan.ini";

  // The window is set before SetSettingsDefaults because the defaults leave the window as it is.
  // The numbers 100, 50, 900 and 700 then become what a missing key falls back to: a missing Width
  // gives 900 and a missing Left gives 100.
  Settings Fresh() {
    Settings s;
    s.global.window = {100, 50, 900, 700};  // the window as created
    SetSettingsDefaults(s);
    return s;
  }
  // Overwrites Korvan.ini with text and loads it into a fresh Settings. A failed load is an
  // EXPECT, not an ASSERT, so the caller still receives the settings as far as they were filled.
  Settings LoadText(const std::string& text) {
    WriteFile(file, text);
    Settings s = Fresh();
    EXPECT_TRUE(LoadSettings(file, s, secrets).ok);
    return s;
  }
};

TEST_F(SettingsTest, RoundTripKeepsWhatTheProgramDoesNotKnow) {
  // CRLF endings, a leading comment, a key the program reads but never writes (Developer), a
  // comment inside a section, an unknown key and non-ASCII bytes in CompPath: the round trip must
  // keep each of them byte for byte.
  const std::string original =
      "; written by hand\r\n"
      "[Global]\r\n"
      "MMFPlayer=/opt/player/play\r\n"
      "Developer=1\r\n"
      "AutoApply=1\r\n"
      "Left=-1200\r\n"
      "\r\n"
      "[Colours]\r\n"
      "; keep me\r\n"
      "Tree=#ff00ff\r\n"
      "\r\n"
      "[FileManager]\r\n"
      "COMPort=3\r\n"
      "PortName=/dev/ttyUSB1\r\n"
      "CompPath=/home/user/\xd4\xee\xf2\xee\r\n"
      "Unknown=42\r\n";
  Settings s = LoadText(original);
  EXPECT_TRUE(s.global.developer);
  EXPECT_TRUE(s.global.autoApply);
  // A non-empty MMFPlayer is what marks the melody player as available; StringsFromTheFile checks
  // that an empty one does not.
  EXPECT_TRUE(s.global.melodyPlayerAvailable);
  EXPECT_EQ(s.global.window.left, -1200);
  // COMPort and PortName sit under [FileManager] in the file but load into the connection group.
  EXPECT_EQ(s.connection.portNumber, 3);
  EXPECT_EQ(s.connection.portName, "/dev/ttyUSB1");

  s.global.developer = false;  // never written: the file keeps the hand-set value
  ASSERT_TRUE(SaveSettings(file, s, secrets).ok);
  const std::string saved = ReadFile(file);
  // rfind with start position 0 can only match at offset 0, so this checks that the file still
  // begins with the hand-written comment followed by [Global].
  EXPECT_EQ(saved.rfind("; written by hand\r\n[Global]\r\n", 0), 0u) << saved;
  EXPECT_NE(saved.find("Developer=1\r\n"), std::string::npos);
  EXPECT_NE(saved.find("[Colours]\r\n; keep me\r\nTree=#ff00ff\r\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("Unknown=42\r\n"), std::string::npos);
  // Sections stay in their order; sections the file lacked follow.
  const auto at = [&](const char* s) { return saved.find(s); };
  EXPECT_LT(at("[Global]"), at("[Colours]"));
  EXPECT_LT(at("[Colours]"), at("[FileManager]"));
  // [ExtraDesktop] and [Update] were absent from the original, so this proves they are appended
  // after the sections the file already had.
  EXPECT_LT(at("[FileManager]"), at("[ExtraDesktop]"));
  EXPECT_LT(at("[ExtraDesktop]"), at("[Update]"));

  // Reloading and saving again must give identical bytes, so once the missing sections are added,
  // saving is stable.
  Settings again = Fresh();
  ASSERT_TRUE(LoadSettings(file, again, secrets).ok);
  EXPECT_TRUE(again.global.developer);
  EXPECT_EQ(again.global.mmfPlayer, "/opt/player/play");
  EXPECT_EQ(again.global.window.left, -1200);
  EXPECT_EQ(again.fileManager.compPath, "/home/user/\xd4\xee\xf2\xee");
  // Saving what was just read changes nothing.
  ASSERT_TRUE(SaveSettings(file, again, secrets).ok);
  EXPECT_EQ(ReadFile(file), saved);
}

// Each case writes one section with at most one line and reads one field back through a getter
// widened to long long, so booleans and integers share a column. Width=500 gives 630 while 631 is
// kept, so narrow widths are raised to 630. Width=wide also gives 630, not the 900 of a missing
// key. Maximized=2 reads false yet SoundOff=7 reads true, so the two booleans disagree on what
// non-zero means.
TEST_F(SettingsTest, LoadTable) {
  using Getter = std::function<long long(const Settings&)>;
  const struct {
    const char* section;
    const char* line;  // empty: the key is missing from an otherwise present file
    Getter get;
    long long expected;
  } cases[] = {
      {"Global", "Width=500", [](const Settings& s) { return s.global.window.width; }, 630},
      {"Global", "Width=631", [](const Settings& s) { return s.global.window.width; }, 631},
      {"Global", "Width=wide", [](const Settings& s) { return s.global.window.width; }, 630},
      {"Global", "", [](const Settings& s) { return s.global.window.width; }, 900},
      {"Global", "", [](const Settings& s) { return s.global.window.left; }, 100},
      {"Global", "Left=-300", [](const Settings& s) { return s.global.window.left; }, -300},
      {"Global", "Top=x", [](const Settings& s) { return s.global.window.top; }, 0},
      {"Global", "Height=480px", [](const Settings& s) { return s.global.window.height; }, 480},
      {"Global", "Maximized=1", [](const Settings& s) { return s.global.maximized; }, 1},
      {"Global", "Maximized=2", [](const Settings& s) { return s.global.maximized; }, 0},
      {"Global", "SoundOff=7", [](const Settings& s) { return s.global.soundOff; }, 1},
      {"Global", "AutoApply=yes", [](const Settings& s) { return s.global.autoApply; }, 0},
      {"FileManager", "COMPort=abc", [](const Settings& s) { return s.connection.portNumber; }, 0},
      {"FileManager", "BaudRate=115200", [](const Settings& s) { return s.connection.baudRate; }, 115200},
      {"FileManager", "", [](const Settings& s) { return s.fileManager.readFS; }, 1},
      {"FileManager", "ReadFS=no", [](const Settings& s) { return s.fileManager.readFS; }, 0},
      {"FileManager", "", [](const Settings& s) { return s.connection.blockingTransport; }, 1},
      {"FileManager", "NewFMMode=0", [](const Settings& s) { return s.connection.blockingTransport; }, 0},
      {"FileManager", "", [](const Settings& s) { return s.connection.uafamPaths; }, 1},
      {"FileManager", "", [](const Settings& s) { return s.fileManager.autoZoomView; }, 1},
      {"FileManager", "AutoZoomView=0", [](const Settings& s) { return s.fileManager.autoZoomView; }, 0},
      {"FileManager", "", [](const Settings& s) { return s.fileManager.autoMel; }, 1},
      {"FileManager", "", [](const Settings& s) { return s.connection.addHiddenMidlets; }, 1},
      {"FileManager", "PIMS=1", [](const Settings& s) { return s.connection.pimsMode; }, 1},
      {"ExtraDesktop", "FontStyle=3", [](const Settings& s) { return s.extraDesktop.fontStyle; }, 3},
      {"ExtraDesktop", "FontStyle=bold", [](const Settings& s) { return s.extraDesktop.fontStyle; }, 0},
      {"Update", "ProxyPort=8080", [](const Settings& s) { return s.update.proxyPort; }, 8080},
      {"Update", "ProxyPort=port", [](const Settings& s) { return s.update.proxyPort; }, 0},
      {"Update", "UseProxy=1", [](const Settings& s) { return s.update.useProxy; }, 1},
  };
  for (const auto& tc : cases) {
    // The section header is always written, so an empty line means a missing key in an existing
    // file, which differs from a missing file.
    const std::string text = std::string("[") + tc.section + "]\r\n" + tc.line + "\r\n";
    Settings s = LoadText(text);
    EXPECT_EQ(tc.get(s), tc.expected) << text;
  }
}

// Nothing is written first, so LoadSettings meets no Korvan.ini at all. It still succeeds, keeps
// the defaults and must not create the file.
TEST_F(SettingsTest, MissingFileKeepsFirstShowValues) {
  Settings s = Fresh();
  ASSERT_TRUE(LoadSettings(file, s, secrets).ok);
  // These two differ from what a missing key in an existing file gives.
  EXPECT_FALSE(s.fileManager.autoZoomView);
  EXPECT_FALSE(s.connection.uafamPaths);
  // readFS and blockingTransport are true both here and when the key is missing from an existing
  // file.
  EXPECT_TRUE(s.fileManager.readFS);
  EXPECT_TRUE(s.connection.blockingTransport);
  EXPECT_EQ(s.global.window.width, 900);
  EXPECT_EQ(s.extraDesktop.display, "128x128");
  EXPECT_EQ(s.update.url, kDefaultPatchServerUrl);
  EXPECT_TRUE(s.recentFiles.Items().empty());
  EXPECT_FALSE(std::filesystem::exists(file));
}

// LastOpenedFile loses its surrounding double quotes, ProxyServer its surrounding spaces, and the
// non-ASCII ProxyUser bytes pass through unchanged. An empty MMFPlayer leaves the melody player
// unavailable.
TEST_F(SettingsTest, StringsFromTheFile) {
  Settings s = LoadText(
      "[Global]\r\nMMFPlayer=\r\nLastOpenedFile=\"/fw/x 100.bin\"\r\n"
      "[ExtraDesktop]\r\nBackground=/pics/bg.bmp\r\n"
      "[Update]\r\nProxyServer=  proxy.local  \r\nProxyUser=\xc8\xe2\xe0\xed\r\n");
  EXPECT_FALSE(s.global.melodyPlayerAvailable);
  EXPECT_EQ(s.global.lastOpenedFile, "/fw/x 100.bin");
  EXPECT_EQ(s.extraDesktop.background, "/pics/bg.bmp");
  EXPECT_EQ(s.extraDesktop.display, "128x128");  // missing key
  EXPECT_EQ(s.update.proxyServer, "proxy.local");
  EXPECT_EQ(s.update.proxyUser, "\xc8\xe2\xe0\xed");
}

// With no file on disk, saving writes every known key in a fixed order, with CRLF endings and a
// blank line between sections. Only SoundOff was changed, so every other value here is a default
// or the window from Fresh. The prefix match leaves anything after ProxyPass unchecked.
TEST_F(SettingsTest, FreshFileHasTheKeysInTheirOrder) {
  Settings s = Fresh();
  s.global.soundOff = true;
  ASSERT_TRUE(SaveSettings(file, s, secrets).ok);
  const std::string saved = ReadFile(file);
  EXPECT_EQ(saved.rfind(
                "[Global]\r\nMMFPlayer=\r\nma3dll=\r\nForceExtMMFPlayer=0\r\nAutoApply=0\r\n"
                "DontShowApplied=0\r\nReplaceInPlace=0\r\nLastOpenedFile=\r\nLeft=100\r\nTop=50\r\n"
                "Width=900\r\nHeight=700\r\nMaximized=0\r\nSoundOff=1\r\n\r\n"
                "[FileManager]\r\nCOMPort=0\r\nPortName=\r\nBaudRate=0\r\nReadFS=1\r\nPIMS=0\r\nNewFMMode=1\r\n"
                "UAFAM=0\r\nCompPath=\r\nAutoMel=1\r\nAutoAni=1\r\nPhonePreview=0\r\nAutoZoomView=0\r\n"
                "SortJava=0\r\nAddHiddenMidlets=1\r\nIntegralSpace=0\r\n\r\n"
                "[ExtraDesktop]\r\nBackground=\r\nFontBIN=\r\nDisplay=128x128\r\nFontStyle=0\r\n\r\n"
                "[Update]\r\nURL=\r\nLastTime=\r\nUseProxy=0\r\nProxyServer=\r\nProxyPort=0\r\n"
                "ProxyUser=\r\nProxyPass=\r\n",
                0),
            0u)
      << saved;
  // Developer is read but never written, so a fresh file has no such key.
  EXPECT_EQ(saved.find("Developer"), std::string::npos);
}

// While maximized, the saved Left, Top, Width and Height stay the ones read from the file (10, 20,
// 700, 500) instead of the full-screen 0, 0, 1920, 1080, but Maximized=1 is written. Once no
// longer maximized, the current geometry is saved, negative left included.
TEST_F(SettingsTest, MaximizedSaveKeepsTheOldGeometry) {
  Settings s = LoadText("[Global]\r\nLeft=10\r\nTop=20\r\nWidth=700\r\nHeight=500\r\nMaximized=0\r\n");
  s.global.maximized = true;
  s.global.window = {0, 0, 1920, 1080};
  ASSERT_TRUE(SaveSettings(file, s, secrets).ok);
  std::string saved = ReadFile(file);
  EXPECT_NE(saved.find("Left=10\r\nTop=20\r\nWidth=700\r\nHeight=500\r\nMaximized=1\r\n"), std::string::npos)
      << saved;

  Settings normal = LoadText(saved);
  EXPECT_TRUE(normal.global.maximized);
  normal.global.maximized = false;
  normal.global.window = {-5, 30, 640, 480};
  ASSERT_TRUE(SaveSettings(file, normal, secrets).ok);
  saved = ReadFile(file);
  EXPECT_NE(saved.find("Left=-5\r\nTop=30\r\nWidth=640\r\nHeight=480\r\nMaximized=0\r\n"), std::string::npos)
      << saved;
}

// History items are placed by the number after File, but the list length is the number of lines in
// the section. Three lines with File0, File1 and File5 give three items: the third is empty
// because File2 is absent and index 5 lies past the count.
TEST_F(SettingsTest, HistoryCountsLinesNotIndexes) {
  Settings s = LoadText("[History]\r\nFile0=/fw/a.bin\r\nFile1=/fw/b.bin\r\nFile5=/fw/f.bin\r\n");
  ASSERT_EQ(s.recentFiles.Items().size(), 3u);
  EXPECT_EQ(s.recentFiles.Items()[0], "/fw/a.bin");
  EXPECT_EQ(s.recentFiles.Items()[1], "/fw/b.bin");
  EXPECT_EQ(s.recentFiles.Items()[2], "");

  // Other names count as lines too.
  Settings named = LoadText("[History]\r\nFirst=/x\r\nSecond=/y\r\nFile1=/fw/b.bin\r\nFile0=/fw/a.bin\r\n");
  ASSERT_EQ(named.recentFiles.Items().size(), 4u);
  EXPECT_EQ(named.recentFiles.Items()[0], "/fw/a.bin");
  EXPECT_EQ(named.recentFiles.Items()[1], "/fw/b.bin");
  EXPECT_EQ(named.recentFiles.Items()[2], "");
  EXPECT_EQ(named.recentFiles.Items()[3], "");
}

// Saving replaces the whole [History] section, so the old entries and the Stray key vanish while
// the following [Other] section stays. Items containing LF or CR are dropped and the rest are
// numbered from File0 without gaps: four items with two bad ones become File0 and File1.
TEST_F(SettingsTest, HistorySaveRewritesTheSectionAndDropsLineBreaks) {
  Settings s = LoadText("[History]\r\nFile0=/old/one.bin\r\nFile7=/old/two.bin\r\nStray=1\r\n[Other]\r\nk=v\r\n");
  s.recentFiles.SetItems({"/fw/new.bin", "/fw/evil\nname.bin", "/fw/cr\rname.bin", "/fw/old.bin"});
  ASSERT_TRUE(SaveSettings(file, s, secrets).ok);
  const std::string saved = ReadFile(file);
  EXPECT_EQ(saved.find("Stray"), std::string::npos);
  EXPECT_EQ(saved.find("/old/"), std::string::npos);
  EXPECT_EQ(saved.find("evil"), std::string::npos);
  EXPECT_EQ(saved.find("name.bin"), std::string::npos);
  EXPECT_NE(saved.find("[History]\r\nFile0=/fw/new.bin\r\nFile1=/fw/old.bin\r\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("[Other]\r\nk=v\r\n"), std::string::npos);

  Settings again = LoadText(saved);
  ASSERT_EQ(again.recentFiles.Items().size(), 2u);
  EXPECT_EQ(again.recentFiles.Items()[1], "/fw/old.bin");
}

// Written as is, this LastOpenedFile would add a second [Global] section with Developer=1. The
// save instead keeps the value already in the file, and the Display with an LF does not reach the
// file either.
TEST_F(SettingsTest, LineBreakInAValueIsRefused) {
  Settings s = LoadText("[Global]\r\nLastOpenedFile=/fw/good.bin\r\n");
  s.global.lastOpenedFile = "/fw/bad\r\n[Global]\r\nDeveloper=1.bin";
  s.extraDesktop.display = "128x128\nx";
  ASSERT_TRUE(SaveSettings(file, s, secrets).ok);
  const std::string saved = ReadFile(file);
  EXPECT_NE(saved.find("LastOpenedFile=/fw/good.bin\r\n"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("Developer"), std::string::npos);
  EXPECT_EQ(saved.find("bad"), std::string::npos);
  EXPECT_EQ(saved.find("\nx"), std::string::npos);
}

// FindDisplayItem compares names without regard to case and returns -1 for no match or an empty
// name. The loaded Display keeps its own case and is saved unchanged even when no item matches.
TEST_F(SettingsTest, DisplayWithoutAMatchingItemIsWrittenBackAsRead) {
  Settings s = LoadText("[ExtraDesktop]\r\nDisplay=176X220\r\n");
  EXPECT_EQ(s.extraDesktop.display, "176X220");
  const std::vector<std::string> items = {"128x128", "128x160"};
  EXPECT_EQ(FindDisplayItem(items, s.extraDesktop.display), -1);
  EXPECT_EQ(FindDisplayItem(items, "128X160"), 1);
  EXPECT_EQ(FindDisplayItem(items, "128x128"), 0);
  EXPECT_EQ(FindDisplayItem(items, ""), -1);
  ASSERT_TRUE(SaveSettings(file, s, secrets).ok);
  EXPECT_NE(ReadFile(file).find("Display=176X220\r\n"), std::string::npos);
}

// The password, ending in non-ASCII bytes, must not appear in the file whole or in part. The
// stored ProxyPass must pass SecretStore::IsProtected, and loading with the same store returns the
// exact bytes.
TEST_F(SettingsTest, PasswordIsNeverInTheFileAndReadsBack) {
  const std::string password = "Tr0ub4dor&3-\xcf\xe0\xf0";
  Settings s = Fresh();
  s.update.useProxy = true;
  s.update.proxyServer = "proxy.local";
  s.update.proxyUser = "ivan";
  s.update.proxyPass = password;
  ASSERT_TRUE(SaveSettings(file, s, secrets).ok);
  const std::string saved = ReadFile(file);
  EXPECT_EQ(saved.find(password), std::string::npos) << saved;
  EXPECT_EQ(saved.find("Tr0ub4dor"), std::string::npos) << saved;
  // The raw file is read with IniFile to see the stored text itself rather than what LoadSettings
  // makes of it.
  IniFile ini;
  ASSERT_TRUE(ini.Load(file).ok);
  EXPECT_TRUE(SecretStore::IsProtected(ini.ReadString("Update", "ProxyPass")));

  Settings again = Fresh();
  ASSERT_TRUE(LoadSettings(file, again, secrets).ok);
  EXPECT_EQ(again.update.proxyPass, password);
  EXPECT_EQ(again.update.proxyUser, "ivan");
}

// The ternary always changes byte 20, either to R or to Q, so the text still looks sealed but no
// longer opens and loads as an empty password. A value that does not look sealed loads as a plain
// password, and the next save seals it.
TEST_F(SettingsTest, CorruptPasswordLoadsEmptyAndLegacyPlainLoadsAsPlain) {
  std::string stored;
  ASSERT_TRUE(secrets.Protect("secret", stored).ok);
  stored[20] = stored[20] == 'Q' ? 'R' : 'Q';
  Settings corrupt = LoadText("[Update]\r\nProxyPass=" + stored + "\r\n");
  EXPECT_EQ(corrupt.update.proxyPass, "");

  Settings legacy = LoadText("[Update]\r\nProxyPass=old-plain-pass\r\n");
  EXPECT_EQ(legacy.update.proxyPass, "old-plain-pass");
  // Written back, it is sealed.
  ASSERT_TRUE(SaveSettings(file, legacy, secrets).ok);
  EXPECT_EQ(ReadFile(file).find("old-plain-pass"), std::string::npos);
  Settings again = Fresh();
  ASSERT_TRUE(LoadSettings(file, again, secrets).ok);
  EXPECT_EQ(again.update.proxyPass, "old-plain-pass");
}

// A sealed password this account cannot open is not ours to drop: it goes back into the file as
// it was, until the user sets a new one.
TEST_F(SettingsTest, SealedPasswordThatDoesNotOpenHereIsKeptUntilANewOneIsSet) {
  // Sealed with a key in another folder, so secrets cannot open it.
  SecretStore elsewhere(dir / "other-key");
  std::string foreign;
  ASSERT_TRUE(elsewhere.Protect("their-pass", foreign).ok);
  // Base64 of 24 fixed bytes, used only as a stored value this store cannot open.
  const std::string windowsBlob = EncodeBase64(std::string(
      "\x01\x00\x00\x00\xD0\x8C\x9D\xDF\x01\x15\xD1\x11\x8C\x7A\x00\xC0\x4F\xC2\x97\xEB\x01\x00\x00\x00", 24));
  // A store rooted at a folder nothing has written to yet.
  SecretStore noKeyYet(dir / "no-key-yet");
  struct Case {
    const char* what;
    std::string stored;
    const SecretStore* store;
  };
  // In every case the unopenable value loads as empty. A save with an unrelated change writes it
  // back byte for byte. Only setting a new password replaces it, after which a reload holds the
  // new password and sealedProxyPass is empty.
  for (const Case& c : {Case{"another key", foreign, &secrets}, Case{"Windows blob", windowsBlob, &secrets},
                        Case{"no key here", foreign, &noKeyYet}}) {
    SCOPED_TRACE(c.what);
    WriteFile(file, "[Update]\r\nProxyPass=" + c.stored + "\r\n");
    Settings s = Fresh();
    ASSERT_TRUE(LoadSettings(file, s, *c.store).ok);
    EXPECT_EQ(s.update.proxyPass, "");
    s.update.proxyUser = "ivan";
    ASSERT_TRUE(SaveSettings(file, s, *c.store).ok);
    EXPECT_NE(ReadFile(file).find("ProxyPass=" + c.stored + "\r\n"), std::string::npos) << ReadFile(file);

    s.update.proxyPass = "new-pass";
    ASSERT_TRUE(SaveSettings(file, s, *c.store).ok);
    Settings again = Fresh();
    ASSERT_TRUE(LoadSettings(file, again, *c.store).ok);
    EXPECT_EQ(again.update.proxyPass, "new-pass");
    EXPECT_TRUE(again.update.sealedProxyPass.empty());
  }
}

// Making the key file readable by group and others (0644) makes the store refuse it. The password
// loads empty, the save fails with a message saying the value was kept and why, and the file still
// holds the original sealed text.
TEST_F(SettingsTest, SealedPasswordWithARefusedKeyIsKeptAndSaid) {
  std::string stored;
  ASSERT_TRUE(secrets.Protect("pw", stored).ok);
  // Protect has just used the key, so the key file exists and chmod must return 0.
  ASSERT_EQ(::chmod(secrets.keyFile().c_str(), 0644), 0);
  Settings s = LoadText("[Update]\r\nProxyPass=" + stored + "\r\n");
  EXPECT_EQ(s.update.proxyPass, "");
  const Status saved = SaveSettings(file, s, secrets);
  EXPECT_FALSE(saved.ok);
  EXPECT_NE(saved.message.find("kept as it was"), std::string::npos) << saved.message;
  EXPECT_NE(saved.message.find("open to other users"), std::string::npos) << saved.message;
  EXPECT_NE(ReadFile(file).find("ProxyPass=" + stored + "\r\n"), std::string::npos);
}

// Without libsodium a password is neither sealed nor opened, and never stored in the clear: the
// sealed one stays as it was, and the save says why.
TEST_F(SettingsTest, PasswordWithoutTheEncryptionLibraryIsKeptSealedAndSaid) {
  std::string stored;
  ASSERT_TRUE(secrets.Protect("old-pass", stored).ok);
  // While noSodium exists, SodiumLibrary is pointed at libsodium-absent.so.0, a name no file has,
  // so sealing and opening fail with that name in the message.
  LazyTable<SodiumFunctions>::StandIn noSodium(SodiumLibrary(), "libsodium-absent.so.0");
  const std::string missing = "the library libsodium-absent.so.0 cannot be loaded";

  Settings s = LoadText("[Update]\r\nProxyPass=" + stored + "\r\n");
  EXPECT_EQ(s.update.proxyPass, "");
  // The reason the stored password could not be opened is kept in proxyPassProblem.
  EXPECT_NE(s.update.proxyPassProblem.find(missing), std::string::npos) << s.update.proxyPassProblem;
  const Status kept = SaveSettings(file, s, secrets);
  EXPECT_FALSE(kept.ok);
  EXPECT_NE(kept.message.find("kept as it was"), std::string::npos) << kept.message;

  // The new password cannot be sealed either. The save fails and names the library, and the file
  // keeps the old sealed value rather than the new one in plain text.
  s.update.proxyPass = "new-pass";
  const Status refused = SaveSettings(file, s, secrets);
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.message.find("was not saved: " + missing), std::string::npos) << refused.message;
  const std::string saved = ReadFile(file);
  EXPECT_EQ(saved.find("new-pass"), std::string::npos) << saved;
  EXPECT_NE(saved.find("ProxyPass=" + stored + "\r\n"), std::string::npos) << saved;
}

// Only leading decimal digits count: 0x400 stops at the x and reads 0, 3rd reads 3, and 08080 is
// not read as octal, giving 8080.
TEST_F(SettingsTest, IntegersAreReadByTheirLeadingDecimalDigits) {
  Settings s = LoadText("[FileManager]\r\nBaudRate=0x400\r\nCOMPort=3rd\r\n[Update]\r\nProxyPort=08080\r\n");
  EXPECT_EQ(s.connection.baudRate, 0);
  EXPECT_EQ(s.connection.portNumber, 3);
  EXPECT_EQ(s.update.proxyPort, 8080);
}

// A Korvan.ini that is a FIFO or a device is refused at once, never waited on or read without end.
TEST_F(SettingsTest, SettingsFileThatIsNotARegularFileIsRefused) {
  // Opening a named pipe for reading waits for a writer, and /dev/zero never ends, so both must be
  // refused before any read takes place.
  ASSERT_EQ(::mkfifo((dir / "fifo.ini").c_str(), 0600), 0);
  for (const std::filesystem::path& p : {dir / "fifo.ini", std::filesystem::path("/dev/zero")}) {
    Settings s = Fresh();
    const Status st = LoadSettings(p, s, secrets);
    EXPECT_FALSE(st.ok) << p;
    EXPECT_NE(st.message.find("not a regular file"), std::string::npos) << st.message;
  }
}

// The store's folder would lie under a regular file, so no key can be kept there and sealing
// fails. The save still reports failure while writing the rest of the settings, with ProxyPass
// empty: neither the old plain value nor the new one reaches the file.
TEST_F(SettingsTest, PasswordThatCannotBeSealedIsNotWritten) {
  WriteFile(dir / "notafolder", "x");
  SecretStore broken(dir / "notafolder" / "korvan");
  Settings s = LoadText("[Update]\r\nProxyPass=plain-before\r\n");
  s.update.proxyPass = "plain-after";
  Status st = SaveSettings(file, s, broken);
  EXPECT_FALSE(st.ok);
  EXPECT_FALSE(st.message.empty());
  const std::string saved = ReadFile(file);
  EXPECT_EQ(saved.find("plain-"), std::string::npos) << saved;
  EXPECT_NE(saved.find("ProxyPass=\r\n"), std::string::npos);
  EXPECT_NE(saved.find("[Global]"), std::string::npos);  // the rest was saved
}

// A missing parent folder and a target that is itself a folder both make the save fail, the first
// with a message.
TEST_F(SettingsTest, FailedWriteIsReportedAndLeavesTheFile) {
  Settings s = Fresh();
  Status missingFolder = SaveSettings(dir / "no" / "such" / "Korvan.ini", s, secrets);
  EXPECT_FALSE(missingFolder.ok);
  EXPECT_FALSE(missingFolder.message.empty());
  std::filesystem::create_directory(dir / "folder.ini");
  EXPECT_FALSE(SaveSettings(dir / "folder.ini", s, secrets).ok);

  if (::geteuid() != 0) {  // root writes into read-only folders
    const std::string original = "[Global]\r\nSoundOff=1\r\n";
    WriteFile(file, original);
    s = LoadText(original);
    // With only read and execute on the folder, nothing new can be created in it, so the save must
    // fail and leave the old bytes in place. Full permissions come back before the checks run.
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    s.global.soundOff = false;
    Status readOnly = SaveSettings(file, s, secrets);
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all);
    EXPECT_FALSE(readOnly.ok);
    EXPECT_EQ(ReadFile(file), original);
  }
}

// An empty URL and each listed old server address load as kDefaultPatchServerUrl; any other
// address is kept as written.
TEST_F(SettingsTest, UpdateAddressRule) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"", std::string(kDefaultPatchServerUrl)},
      {std::string(kOldPatchServerUrls[0]), std::string(kDefaultPatchServerUrl)},
      {std::string(kOldPatchServerUrls[1]), std::string(kDefaultPatchServerUrl)},
      {"http://my.server/patches.php", "http://my.server/patches.php"},
  };
  for (const auto& tc : cases) {
    Settings s = LoadText("[Update]\r\nURL=" + tc.in + "\r\n");
    EXPECT_EQ(s.update.url, tc.out) << tc.in;
  }
}

// SetSettingsDefaults resets the flags, the password, the recent files and the stored INI copy,
// but leaves the window geometry alone, which is why Fresh sets the window before calling it.
TEST_F(SettingsTest, DefaultsKeepTheWindowAsCreated) {
  Settings s;
  s.global.window = {1, 2, 3, 4};
  s.global.autoApply = true;
  s.update.proxyPass = "x";
  s.recentFiles.Add("/a");
  s.stored.LoadFromText("[A]\r\nb=c\r\n");
  SetSettingsDefaults(s);
  EXPECT_EQ(s.global.window.left, 1);
  EXPECT_EQ(s.global.window.height, 4);
  EXPECT_FALSE(s.global.autoApply);
  EXPECT_EQ(s.update.proxyPass, "");
  EXPECT_TRUE(s.recentFiles.Items().empty());
  EXPECT_FALSE(s.stored.HasSection("A"));
  EXPECT_FALSE(s.connection.askSettings);
  EXPECT_FALSE(s.global.melodyPlayerAvailable);
}

// A 1920x1080 primary screen at the origin and a 1280x1024 screen to its left. A visible window
// stays put, even one across both screens. Far to the right, left becomes 1920-800=1120, and a
// title above the screens gets top 0. Far left at top 900, the window lands on the left screen at
// left -1280 and top 1024-600=424. One larger than any screen, or with extreme values, takes the
// primary screen's full area.
TEST(PlaceOnVisibleScreen, BringsTheWindowBack) {
  const std::vector<ScreenRect> screens = {{0, 0, 1920, 1080}, {-1280, 0, 1280, 1024}};
  const struct {
    const char* what;
    WindowGeometry in;
    WindowGeometry out;
  } cases[] = {
      {"on the primary screen", {100, 100, 800, 600}, {100, 100, 800, 600}},
      {"on the screen to the left", {-1000, 50, 800, 600}, {-1000, 50, 800, 600}},
      {"across both screens", {-400, 10, 800, 600}, {-400, 10, 800, 600}},
      {"right of every screen", {5000, 100, 800, 600}, {1120, 100, 800, 600}},
      {"title above the screens", {100, -200, 800, 600}, {100, 0, 800, 600}},
      {"far left, partly on the left screen", {-2000, 900, 800, 600}, {-1280, 424, 800, 600}},
      {"larger than any screen", {-9000, -9000, 4000, 3000}, {0, 0, 1920, 1080}},
      {"extreme numbers", {INT_MAX, INT_MIN, INT_MAX, INT_MAX}, {0, 0, 1920, 1080}},
  };
  for (const auto& tc : cases) {
    const WindowGeometry g = PlaceOnVisibleScreen(tc.in, screens);
    EXPECT_EQ(g.left, tc.out.left) << tc.what;
    EXPECT_EQ(g.top, tc.out.top) << tc.what;
    EXPECT_EQ(g.width, tc.out.width) << tc.what;
    EXPECT_EQ(g.height, tc.out.height) << tc.what;
  }
  // A small screen does not squeeze the window below its minimum width.
  const WindowGeometry small = PlaceOnVisibleScreen({900, 900, 800, 600}, {{0, 0, 600, 400}});
  EXPECT_EQ(small.width, kMinMainWindowWidth);
  EXPECT_EQ(small.left, 0);
  EXPECT_EQ(small.height, 400);
  // Without screens nothing is known and nothing moves.
  const WindowGeometry none = PlaceOnVisibleScreen({-50000, 7, 700, 500}, {});
  EXPECT_EQ(none.left, -50000);
}

}  // namespace
}  // namespace korvan
