#include "settings/settings.hpp"

#include <algorithm>
#include <cctype>

#include "build_config.hpp"
#include "support/event_pump.hpp"
#include "support/ini_file.hpp"
#include "support/text.hpp"

namespace tessaloy {
namespace {

constexpr char kLoginSection[] = "Login";
constexpr char kShopSection[] = "店铺";

// Characters 3 to 11 of the key's lower-case MD5 digest, in upper case.
std::string CheckPart(const std::string& key) {
  std::string digest = Md5Hex(key, false, false);
  std::string part = digest.size() >= 11 ? digest.substr(2, 9) : std::string();
  for (char& c : part) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return part;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A long cookie is many thousand bytes; the window keeps painting meanwhile (the pump is throttled).
void LetEventsRunEvery(std::size_t index) {
  if (index % 256 == 0) PumpEvents(PumpMode::LetEventsRun);
}

}  // namespace

std::string ScrambleKey() { return build::kScrambleKey; }

std::string Scramble(const std::string& text, const std::string& key) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const std::string bytes = CodePage936FromUtf8(text);
  std::string hex;
  hex.reserve(bytes.size() * 2 + 9);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(static_cast<unsigned char>(bytes[i]) ^ build::kScrambleMask);
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0x0F];
    LetEventsRunEvery(i);
  }
  return hex + CheckPart(key);
}

std::string Unscramble(const std::string& storedText, const std::string& key) {
  const std::string check = CheckPart(key);
  if (check.empty()) return {};
  // Groups of two are counted in the stored bytes, as the file holds them: a double-byte character is one group.
  const std::string stored = CodePage936FromUtf8(storedText);
  const std::size_t tail = stored.size() < check.size() ? 0 : stored.size() - check.size();
  if (stored.compare(tail, std::string::npos, check) != 0) return {};
  const std::string_view hex(stored.data(), tail);
  std::string bytes;
  bytes.reserve(hex.size() / 2 + 1);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    int value = 0;
    for (std::size_t j = i; j < i + 2 && j < hex.size(); ++j) {
      const int digit = HexDigit(hex[j]);
      if (digit >= 0) value = value * 16 + digit;  // other characters are skipped
    }
    bytes += static_cast<char>(static_cast<unsigned char>(value) ^ build::kScrambleMask);
    LetEventsRunEvery(i / 2);
  }
  return Utf8FromCodePage936(bytes);
}

RememberedLogin ReadRememberedLogin(const std::string& file) {
  RememberedLogin login;
  login.rememberPassword = ReadIniValue(file, kLoginSection, "RememberPassword") != "0";
  login.loginName = ReadIniValue(file, kLoginSection, "LoginName");
  login.password = Unscramble(ReadIniValue(file, kLoginSection, "UserPass"), ScrambleKey());
  return login;
}

bool WriteRememberedLogin(const std::string& file, bool rememberPassword, const std::string& loginName,
                          const std::string& password) {
  bool ok = WriteIniValue(file, kLoginSection, "RememberPassword", rememberPassword ? "1" : "0");
  ok = WriteIniValue(file, kLoginSection, "LoginName", rememberPassword ? loginName : std::string()) && ok;
  ok = WriteIniValue(file, kLoginSection, "UserPass", rememberPassword ? Scramble(password, ScrambleKey()) : "") &&
       ok;
  return ok;
}

StoredShop ReadStoredShop(const std::string& file) {
  StoredShop session;
  session.logisticsCookie = Unscramble(ReadIniValue(file, kShopSection, "cookie"), ScrambleKey());
  session.tradeCookie = Unscramble(ReadIniValue(file, kShopSection, "cookie1"), ScrambleKey());
  session.shopName = Unscramble(ReadIniValue(file, kShopSection, "店铺"), ScrambleKey());
  return session;
}

bool WriteStoredShop(const std::string& file, const StoredShop& shop) {
  return WriteIniValues(file, {{kShopSection, "cookie", Scramble(shop.logisticsCookie, ScrambleKey())},
                               {kShopSection, "店铺", Scramble(shop.shopName, ScrambleKey())},
                               {kShopSection, "cookie1", Scramble(shop.tradeCookie, ScrambleKey())}});
}

std::vector<StoredShop> ReadShopList(const std::string& file) {
  std::vector<StoredShop> shops;
  for (const std::string& section : IniSections(file)) {
    if (!section.starts_with(kShopSection)) continue;
    StoredShop shop;
    shop.shopName = Unscramble(ReadIniValue(file, section, "店铺"), ScrambleKey());
    shop.logisticsCookie = Unscramble(ReadIniValue(file, section, "cookie"), ScrambleKey());
    shop.tradeCookie = Unscramble(ReadIniValue(file, section, "cookie1"), ScrambleKey());
    if (!shop.shopName.empty()) shops.push_back(std::move(shop));
  }
  return shops;
}

bool WriteShopList(const std::string& file, const std::vector<StoredShop>& shops) {
  std::vector<IniEntry> entries;
  int number = 0;
  for (const StoredShop& shop : shops) {
    if (shop.shopName.empty()) continue;
    const std::string section = kShopSection + std::to_string(++number);
    entries.push_back({section, "店铺", Scramble(shop.shopName, ScrambleKey())});
    entries.push_back({section, "cookie", Scramble(shop.logisticsCookie, ScrambleKey())});
    entries.push_back({section, "cookie1", Scramble(shop.tradeCookie, ScrambleKey())});
  }
  return WriteIniValues(file, entries, true);
}

std::vector<StoredShop> ReadStoredShops(const std::string& shopFile, const std::string& shopListFile) {
  std::vector<StoredShop> shops;
  const StoredShop selected = ReadStoredShop(shopFile);
  if (!selected.shopName.empty()) shops.push_back(selected);
  for (StoredShop& listed : ReadShopList(shopListFile)) {
    // The shop file wins for the selected shop: its keys were written last.
    const bool known = std::any_of(shops.begin(), shops.end(),
                                   [&](const StoredShop& shop) { return shop.shopName == listed.shopName; });
    if (!known) shops.push_back(std::move(listed));
  }
  return shops;
}

bool WriteStoredShops(const std::string& shopFile, const std::string& shopListFile,
                      const std::vector<StoredShop>& shops) {
  if (!WriteShopList(shopListFile, shops)) return false;
  return WriteStoredShop(shopFile, shops.empty() ? StoredShop{} : shops.front());
}

bool WriteShopLogin(const std::string& file, const std::string& logisticsCookie, const std::string& shopName) {
  const bool cookieWritten = WriteIniValue(file, kShopSection, "cookie", Scramble(logisticsCookie, ScrambleKey()));
  return WriteIniValue(file, kShopSection, "店铺", Scramble(shopName, ScrambleKey())) && cookieWritten;
}

bool WriteTradeCookie(const std::string& file, const std::string& tradeCookie) {
  return WriteIniValue(file, kShopSection, "cookie1", Scramble(tradeCookie, ScrambleKey()));
}

namespace {
constexpr char kFoldersSection[] = "Folders";
}  // namespace

std::string ReadSaveFolder(const std::string& loginFile, const std::string& kind) {
  return ReadIniValue(loginFile, kFoldersSection, kind);
}

bool WriteSaveFolder(const std::string& loginFile, const std::string& kind, const std::string& folder) {
  return WriteIniValue(loginFile, kFoldersSection, kind, folder);
}

}  // namespace tessaloy
