/*
 * Copies the Settings records to and from the sections of an IniFile, and moves a main window that
 * cannot be reached back onto a screen. The file overload of LoadSettings reads the file into
 * settings.stored and then runs each section loader over the records. The file overload of
 * SaveSettings writes every record back into that same stored IniFile before saving it, so keys
 * this code never writes come through unchanged. The proxy password goes through SecretStore both
 * ways: a sealed value that does not open is held in sealedProxyPass and written back as it was
 * read. ApplyUpdateAddressRule runs after every file load, even when no file exists.
 */
#include "core/settings.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <system_error>
#include <utility>

#include "core/secret_store.h"
#include "platform/cp1251.h"

namespace korvan {
namespace {

// Load and save use these same section names, so every key written is found again by the next
// load.
constexpr std::string_view kGlobal = "Global";
constexpr std::string_view kFileManager = "FileManager";
constexpr std::string_view kExtraDesktop = "ExtraDesktop";
constexpr std::string_view kUpdate = "Update";
constexpr std::string_view kHistory = "History";

// How much of the window's top edge must lie on a screen for the user to grab it.
constexpr long long kTitleStripHeight = 30;
constexpr long long kTitleStripWidth = 100;

// The fallback goes in as 1 or 0, so a missing key gives the fallback, and any nonzero integer in
// the file reads as true.
bool ReadBool(const IniFile& ini, std::string_view section, std::string_view key, bool fallback) {
  return ini.ReadInteger(section, key, fallback ? 1 : 0) != 0;
}

std::filesystem::path ReadPath(const IniFile& ini, std::string_view section, std::string_view key) {
  return std::filesystem::path(ini.ReadString(section, key));
}

// A value the file cannot hold (CR or LF) is refused by IniFile; the key then keeps what the
// file had, which is better than cutting the value at the line break.
void Put(IniFile& ini, std::string_view section, std::string_view key, std::string_view value) {
  ini.WriteString(section, key, value);
}
void PutInt(IniFile& ini, std::string_view section, std::string_view key, long long value) {
  ini.WriteInteger(section, key, value);
}
void PutBool(IniFile& ini, std::string_view section, std::string_view key, bool value) {
  ini.WriteInteger(section, key, value ? 1 : 0);
}
void PutPath(IniFile& ini, std::string_view section, std::string_view key, const std::filesystem::path& value) {
  ini.WriteString(section, key, value.native());
}

void LoadGlobal(const IniFile& ini, GlobalSettings& g) {
  g.mmfPlayer = ReadPath(ini, kGlobal, "MMFPlayer");
  // The flag is only ever set here, never cleared, so a record that already holds true keeps it
  // even when MMFPlayer is empty.
  if (!g.mmfPlayer.empty()) g.melodyPlayerAvailable = true;
  g.ma3dll = ReadPath(ini, kGlobal, "ma3dll");
  g.autoApply = ReadBool(ini, kGlobal, "AutoApply", false);
  g.dontShowApplied = ReadBool(ini, kGlobal, "DontShowApplied", false);
  g.replaceInPlace = ReadBool(ini, kGlobal, "ReplaceInPlace", false);
  g.lastOpenedFile = ReadPath(ini, kGlobal, "LastOpenedFile");
  g.forceExtMmfPlayer = ReadBool(ini, kGlobal, "ForceExtMMFPlayer", false);
  // Each geometry key falls back to the value the record already holds, so a missing key keeps the
  // window's geometry as created.
  g.window.left = ini.ReadInteger(kGlobal, "Left", g.window.left);
  g.window.top = ini.ReadInteger(kGlobal, "Top", g.window.top);
  g.window.width = ini.ReadInteger(kGlobal, "Width", g.window.width);
  // Only the width has a floor: a stored width of 400 becomes 630, while any stored height is
  // taken as it stands.
  if (g.window.width < kMinMainWindowWidth) g.window.width = kMinMainWindowWidth;
  g.window.height = ini.ReadInteger(kGlobal, "Height", g.window.height);
  // Only the value 1 maximizes; any other value leaves maximized as the record had it.
  if (ini.ReadInteger(kGlobal, "Maximized", 0) == 1) g.maximized = true;
  g.developer = ReadBool(ini, kGlobal, "Developer", false);
  g.soundOff = ReadBool(ini, kGlobal, "SoundOff", false);
}

void LoadFileManager(const IniFile& ini, FileManConnectionSettings& c, FileManagerSettings& f) {
  c.portNumber = ini.ReadInteger(kFileManager, "COMPort", 0);
  c.portName = ini.ReadString(kFileManager, "PortName");
  c.baudRate = ini.ReadInteger(kFileManager, "BaudRate", 0);
  f.readFS = ReadBool(ini, kFileManager, "ReadFS", true);
  c.pimsMode = ReadBool(ini, kFileManager, "PIMS", false);
  c.blockingTransport = ReadBool(ini, kFileManager, "NewFMMode", true);
  c.uafamPaths = ReadBool(ini, kFileManager, "UAFAM", true);
  f.compPath = ReadPath(ini, kFileManager, "CompPath");
  f.autoMel = ReadBool(ini, kFileManager, "AutoMel", true);
  f.autoAni = ReadBool(ini, kFileManager, "AutoAni", true);
  f.phonePreview = ReadBool(ini, kFileManager, "PhonePreview", false);
  f.autoZoomView = ReadBool(ini, kFileManager, "AutoZoomView", true);
  f.sortJava = ReadBool(ini, kFileManager, "SortJava", false);
  c.addHiddenMidlets = ReadBool(ini, kFileManager, "AddHiddenMidlets", true);
  f.integralSpace = ReadBool(ini, kFileManager, "IntegralSpace", false);
}

void LoadExtraDesktop(const IniFile& ini, ExtraDesktopSettings& e) {
  e.background = ReadPath(ini, kExtraDesktop, "Background");
  e.fontBin = ReadPath(ini, kExtraDesktop, "FontBIN");
  e.display = ini.ReadString(kExtraDesktop, "Display", "128x128");
  e.fontStyle = ini.ReadInteger(kExtraDesktop, "FontStyle", 0);
}

void LoadUpdate(const IniFile& ini, UpdateSettings& u, const SecretStore& secrets) {
  u.url = ini.ReadString(kUpdate, "URL");
  u.lastTime = ini.ReadString(kUpdate, "LastTime");
  u.useProxy = ReadBool(ini, kUpdate, "UseProxy", false);
  u.proxyServer = ini.ReadString(kUpdate, "ProxyServer");
  u.proxyPort = ini.ReadInteger(kUpdate, "ProxyPort", 0);
  u.proxyUser = ini.ReadString(kUpdate, "ProxyUser");
  const std::string stored = ini.ReadString(kUpdate, "ProxyPass");
  // Both fields are cleared first, so only this load's sealed value and reason remain. Open hands
  // back unsealed text as it stands.
  u.sealedProxyPass.clear();
  u.proxyPassProblem.clear();
  if (std::optional<std::string> plain = secrets.Open(stored, &u.proxyPassProblem)) {
    u.proxyPass = std::move(*plain);
  } else {
    u.proxyPass.clear();
    // The raw sealed text is kept so that SaveUpdate can write it back byte for byte while no new
    // password is set.
    u.sealedProxyPass = stored;
  }
}

// The number of lines decides how many "File" keys are read, whatever the lines' own names:
// keys 0, 1 and 5 read as 0, 1 and 2, the missing 2 giving an empty path.
void LoadHistory(const IniFile& ini, RecentFiles& recent) {
  const std::size_t count = ini.Keys(kHistory).size();
  std::vector<std::filesystem::path> items;
  items.reserve(count);
  for (std::size_t i = 0; i < count; ++i)
    items.emplace_back(ini.ReadString(kHistory, "File" + std::to_string(i)));
  recent.SetItems(std::move(items));
}

void SaveGlobal(IniFile& ini, const GlobalSettings& g) {
  PutPath(ini, kGlobal, "MMFPlayer", g.mmfPlayer);
  PutPath(ini, kGlobal, "ma3dll", g.ma3dll);
  PutBool(ini, kGlobal, "ForceExtMMFPlayer", g.forceExtMmfPlayer);
  PutBool(ini, kGlobal, "AutoApply", g.autoApply);
  PutBool(ini, kGlobal, "DontShowApplied", g.dontShowApplied);
  PutBool(ini, kGlobal, "ReplaceInPlace", g.replaceInPlace);
  PutPath(ini, kGlobal, "LastOpenedFile", g.lastOpenedFile);
  if (g.maximized) {
    // The normal geometry in the file stays as it was.
    PutInt(ini, kGlobal, "Maximized", 1);
  } else {
    PutInt(ini, kGlobal, "Left", g.window.left);
    PutInt(ini, kGlobal, "Top", g.window.top);
    PutInt(ini, kGlobal, "Width", g.window.width);
    PutInt(ini, kGlobal, "Height", g.window.height);
    PutInt(ini, kGlobal, "Maximized", 0);
  }
  PutBool(ini, kGlobal, "SoundOff", g.soundOff);
}

void SaveFileManager(IniFile& ini, const FileManConnectionSettings& c, const FileManagerSettings& f) {
  PutInt(ini, kFileManager, "COMPort", c.portNumber);
  Put(ini, kFileManager, "PortName", c.portName);
  PutInt(ini, kFileManager, "BaudRate", c.baudRate);
  PutBool(ini, kFileManager, "ReadFS", f.readFS);
  PutBool(ini, kFileManager, "PIMS", c.pimsMode);
  PutBool(ini, kFileManager, "NewFMMode", c.blockingTransport);
  PutBool(ini, kFileManager, "UAFAM", c.uafamPaths);
  PutPath(ini, kFileManager, "CompPath", f.compPath);
  PutBool(ini, kFileManager, "AutoMel", f.autoMel);
  PutBool(ini, kFileManager, "AutoAni", f.autoAni);
  PutBool(ini, kFileManager, "PhonePreview", f.phonePreview);
  PutBool(ini, kFileManager, "AutoZoomView", f.autoZoomView);
  PutBool(ini, kFileManager, "SortJava", f.sortJava);
  PutBool(ini, kFileManager, "AddHiddenMidlets", c.addHiddenMidlets);
  PutBool(ini, kFileManager, "IntegralSpace", f.integralSpace);
}

void SaveExtraDesktop(IniFile& ini, const ExtraDesktopSettings& e) {
  PutPath(ini, kExtraDesktop, "Background", e.background);
  PutPath(ini, kExtraDesktop, "FontBIN", e.fontBin);
  Put(ini, kExtraDesktop, "Display", e.display);
  PutInt(ini, kExtraDesktop, "FontStyle", e.fontStyle);
}

Status SaveUpdate(IniFile& ini, const UpdateSettings& u, const SecretStore& secrets) {
  Put(ini, kUpdate, "URL", u.url);
  Put(ini, kUpdate, "LastTime", u.lastTime);
  PutBool(ini, kUpdate, "UseProxy", u.useProxy);
  Put(ini, kUpdate, "ProxyServer", u.proxyServer);
  PutInt(ini, kUpdate, "ProxyPort", u.proxyPort);
  Put(ini, kUpdate, "ProxyUser", u.proxyUser);
  // The other Update keys are already written by now, so a password failure never keeps them from
  // being saved.
  Status result = Status::Ok();
  // A password sealed where it cannot be opened here stays as it was until a new one is set.
  std::string stored = u.sealedProxyPass;
  // With no password and nothing sealed, stored is empty and ProxyPass is written empty.
  if (!u.proxyPass.empty()) {
    // Protect writes into stored, so on failure stored is reset to the value read from the file,
    // or to empty.
    if (Status s = secrets.Protect(u.proxyPass, stored); !s) {
      // Never in the clear.
      stored = u.sealedProxyPass;
      result = Status::Fail("The proxy password was not saved: " + s.message);
    }
  } else if (!u.sealedProxyPass.empty() && !u.proxyPassProblem.empty()) {
    result = Status::Fail("The proxy password in the settings was kept as it was, but it cannot be used: " +
                          u.proxyPassProblem);
  }
  Put(ini, kUpdate, "ProxyPass", stored);
  return result;
}

// Entries that the file cannot hold (CR or LF in the path) are refused by IniFile and dropped;
// the numbering stays without gaps, so the next load reads every entry that was written.
void SaveHistory(IniFile& ini, const RecentFiles& recent) {
  // Erasing first drops FileN keys left over from a longer list; LoadHistory counts every key in
  // the section, so leftovers would add entries.
  ini.EraseSection(kHistory);
  std::size_t index = 0;
  for (const std::filesystem::path& p : recent.Items()) {
    // The index advances only when the write succeeds. With three paths and a refused second one,
    // the keys written are File0 and File1.
    if (ini.WriteString(kHistory, "File" + std::to_string(index), p.native())) ++index;
  }
}

// Gives the length of the shared part of the spans [a0,a1) and [b0,b1), or 0 when they do not
// meet. For example, (0,100,50,200) gives 50.
long long Overlap(long long a0, long long a1, long long b0, long long b1) {
  return std::max(0LL, std::min(a1, b1) - std::max(a0, b0));
}

}  // namespace

void SetSettingsDefaults(Settings& settings) {
  // Settings{} would reset the geometry too, so it is copied out first and put back afterwards.
  const WindowGeometry window = settings.global.window;
  settings = Settings{};
  settings.global.window = window;
}

// This overload does not apply the patch-server address rule; only the file overload runs it.
void LoadSettings(const IniFile& ini, Settings& settings, const SecretStore& secrets) {
  LoadGlobal(ini, settings.global);
  LoadFileManager(ini, settings.connection, settings.fileManager);
  LoadExtraDesktop(ini, settings.extraDesktop);
  LoadUpdate(ini, settings.update, secrets);
  LoadHistory(ini, settings.recentFiles);
}

Status SaveSettings(IniFile& ini, const Settings& settings, const SecretStore& secrets) {
  SaveGlobal(ini, settings.global);
  SaveFileManager(ini, settings.connection, settings.fileManager);
  SaveExtraDesktop(ini, settings.extraDesktop);
  Status result = SaveUpdate(ini, settings.update, secrets);
  SaveHistory(ini, settings.recentFiles);
  return result;
}

Status LoadSettings(const std::filesystem::path& file, Settings& settings, const SecretStore& secrets) {
  std::error_code ec;
  Status result = Status::Ok();
  // An error while checking whether the file exists is treated the same as a missing file: nothing
  // is read and the result is Ok.
  if (std::filesystem::exists(file, ec)) {
    IniFile ini;
    if (Status s = ini.Load(file); !s) {
      result = Status::Fail("The settings could not be read: " + s.message);
    } else {
      // The IniFile is moved in only after a successful load, so a failed read leaves both stored
      // and the records untouched.
      settings.stored = std::move(ini);
      LoadSettings(settings.stored, settings, secrets);
    }
  }
  ApplyUpdateAddressRule(settings.update);
  return result;
}

Status SaveSettings(const std::filesystem::path& file, Settings& settings, const SecretStore& secrets) {
  // The password status is worked out first, and the file is saved even when the password step
  // failed.
  Status password = SaveSettings(settings.stored, settings, secrets);
  if (Status s = settings.stored.Save(file); !s) {
    std::string why = "The settings could not be saved: " + s.message;
    // When both steps fail, the single message the caller shows carries both reasons, one per
    // line.
    if (!password) why += "\n" + password.message;
    return Status::Fail(std::move(why));
  }
  return password;
}

void ApplyUpdateAddressRule(UpdateSettings& update) {
  if (update.url.empty()) {
    update.url = kDefaultPatchServerUrl;
    return;
  }
  // The comparison is exact, so an old address that differs only in case or by a trailing slash is
  // kept.
  for (std::string_view old : kOldPatchServerUrls)
    if (update.url == old) update.url = kDefaultPatchServerUrl;
}

int FindDisplayItem(const std::vector<std::string>& items, std::string_view display) {
  // Both sides are lowered with Cp1251Lower before comparing, and the first match wins when items
  // repeat.
  const std::string wanted = Cp1251Lower(display);
  for (std::size_t i = 0; i < items.size(); ++i)
    if (Cp1251Lower(items[i]) == wanted) return static_cast<int>(i);
  return -1;
}

WindowGeometry PlaceOnVisibleScreen(const WindowGeometry& window, const std::vector<ScreenRect>& screens) {
  // 64-bit throughout: the numbers come from a file the user may have edited.
  const long long left = window.left, top = window.top;
  // A negative width or height counts as 0 in the visibility tests.
  const long long width = std::max(0, window.width), height = std::max(0, window.height);
  const ScreenRect* best = nullptr;
  long long bestArea = -1;
  for (const ScreenRect& s : screens) {
    // Screens with no area are skipped. When every screen is skipped, best stays null and the
    // window comes back unchanged.
    if (s.width <= 0 || s.height <= 0) continue;
    const long long sl = s.left, st = s.top, sr = sl + s.width, sb = st + s.height;
    // The strip is capped at the screen's height, so a screen shorter than 30 pixels can still
    // hold the top edge.
    const long long strip = std::min(kTitleStripHeight, static_cast<long long>(s.height));
    const bool topOnScreen = top >= st && top + strip <= sb;
    // For example, a screen spanning x 0 to 1920 and y 0 to 1080 with a window at left -50, width
    // 800, top 10 gives a horizontal overlap of 750, which is at least 100, so the window is
    // returned as is. At top 1060 the strip would end at 1090, below the screen, and that test
    // fails.
    if (topOnScreen && Overlap(left, left + width, sl, sr) >= std::min(kTitleStripWidth, std::max(1LL, width)))
      return window;
    const long long area = Overlap(left, left + width, sl, sr) * Overlap(top, top + height, st, sb);
    // The strict > keeps the first screen on ties, so a window that overlaps no screen (every area
    // 0) goes to the first usable screen.
    if (area > bestArea) {
      bestArea = area;
      best = &s;
    }
  }
  if (best == nullptr) return window;

  WindowGeometry placed = window;
  // The minimum width can make the window wider than the screen; maxLeft then falls below the
  // screen's left edge.
  placed.width = std::max(std::min(window.width, best->width), kMinMainWindowWidth);
  placed.height = std::min(window.height, best->height);
  // The sums are done in 64 bits so that coordinates edited by hand cannot overflow int.
  const long long maxLeft = static_cast<long long>(best->left) + best->width - placed.width;
  const long long maxTop = static_cast<long long>(best->top) + best->height - placed.height;
  // std::max keeps the clamp's upper bound no lower than its lower bound. For example, a screen at
  // 0,0 sized 1920 by 1080 and a window at left 3000 with width 800 gives maxLeft 1120, so left
  // becomes 1120.
  placed.left = static_cast<int>(std::clamp(left, static_cast<long long>(best->left),
                                            std::max(maxLeft, static_cast<long long>(best->left))));
  placed.top = static_cast<int>(std::clamp(top, static_cast<long long>(best->top),
                                           std::max(maxTop, static_cast<long long>(best->top))));
  return placed;
}

}  // namespace korvan
