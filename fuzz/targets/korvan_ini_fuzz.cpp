// "Korvan.ini": the INI file reader and writer, and the settings read from it. Input: a section,
// a key and a value (each a length byte and its bytes), then the file's text.
// The text written back reads the same (and writes the same text again); a value written reads
// back as it would from a file that holds only it, and leaves every other key as it was; the
// settings read from the file, saved into a new file and read again, save the same file again.
#include <string>

#include "core/secret_store.h"
#include "core/settings.h"
#include "fuzz_support.h"
#include "platform/cp1251.h"
#include "platform/ini_file.h"
#include "platform/text.h"
#include "temp_folder.h"

using namespace korvan;
using namespace korvan::fuzz;

namespace {

// What the file says, key by key, in order.
std::vector<std::string> Values(const IniFile& ini) {
  std::vector<std::string> out;
  for (const std::string& s : ini.Sections())
    for (const std::string& k : ini.Keys(s)) out.push_back(s + "\n" + k + "\n" + ini.ReadString(s, k, "\x01"));
  return out;
}

std::string SavedText(const Settings& settings, const SecretStore& secrets) {
  IniFile ini;
  (void)SaveSettings(ini, settings, secrets);
  // The sealed password differs at every save; the plain one is compared on its own.
  ini.DeleteKey("Update", "ProxyPass");
  return ini.ToText();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in(data, size);
  const std::string section(AsText(in.Take(in.U8())));
  const std::string key(AsText(in.Take(in.U8())));
  const std::string value(AsText(in.Take(in.U8())));
  const std::vector<std::uint8_t> rest = Copy(in.Rest());

  IniFile ini;
  ini.LoadFromText(AsText(rest));
  const std::string text = ini.ToText();
  IniFile reread;
  reread.LoadFromText(text);
  FUZZ_CHECK(reread.ToText() == text);
  FUZZ_CHECK(Values(reread) == Values(ini));

  const std::vector<std::string> before = Values(ini);
  if (ini.WriteString(section, key, value)) {
    IniFile alone;
    alone.LoadFromText("[" + section + "]\r\n" + key + "=" + value + "\r\n");
    FUZZ_CHECK(ini.HasKey(section, key));
    FUZZ_CHECK(ini.ReadString(section, key, "\x01") == alone.ReadString(section, key, "\x02"));
    IniFile written;
    written.LoadFromText(ini.ToText());
    FUZZ_CHECK(written.ReadString(section, key, "\x01") == ini.ReadString(section, key, "\x02"));
    const std::string s = AsciiLowerCopy(std::string(Trim(section, TrimSet::BlanksAndTabs))), k = AsciiLowerCopy(std::string(Trim(key, TrimSet::BlanksAndTabs)));
    for (const std::string& entry : before) {
      const std::size_t a = entry.find('\n'), b = entry.find('\n', a + 1);
      const std::string es = entry.substr(0, a), ek = entry.substr(a + 1, b - a - 1);
      if (AsciiLowerCopy(es) == s && AsciiLowerCopy(ek) == k) continue;
      FUZZ_CHECK(ini.ReadString(es, ek, "\x01") == reread.ReadString(es, ek, "\x02"));
    }
  } else {
    FUZZ_CHECK(Values(ini) == before);
  }

  static const SecretStore secrets(FuzzFolder() / "config");
  Settings first;
  SetSettingsDefaults(first);
  LoadSettings(reread, first, secrets);
  const std::string saved = SavedText(first, secrets);
  IniFile savedIni;
  FUZZ_CHECK(SaveSettings(savedIni, first, secrets).ok || !first.update.sealedProxyPass.empty());
  Settings second;
  SetSettingsDefaults(second);
  LoadSettings(savedIni, second, secrets);
  FUZZ_CHECK(SavedText(second, secrets) == saved);
  if (first.update.sealedProxyPass.empty()) FUZZ_CHECK(second.update.proxyPass == first.update.proxyPass);
  return 0;
}
