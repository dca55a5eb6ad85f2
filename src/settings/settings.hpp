#pragma once
// The two settings files of a run: the shop file (section "店铺") and the login file (section "Login"). Read
// and written at the moment they are needed; nothing is cached.
#include <string>
#include <vector>

namespace tessaloy {

// Reversible scrambling of stored values: the code-page-936 bytes XORed with the build's mask as upper-case
// hex, followed by 9 check characters taken from the MD5 of the key. The key is the build's scrambling key.
std::string Scramble(const std::string& text, const std::string& key);
// The plain text, or empty when the check part does not match.
std::string Unscramble(const std::string& stored, const std::string& key);

// The build's scrambling key, which every stored value uses.
std::string ScrambleKey();

struct RememberedLogin {
  bool rememberPassword = true;  // only a stored "0" clears it
  std::string loginName;
  std::string password;
};
RememberedLogin ReadRememberedLogin(const std::string& loginFile);
// After a successful login: remembering keeps the name and the scrambled password, otherwise both are
// emptied. False when the file could not be written.
bool WriteRememberedLogin(const std::string& loginFile, bool rememberPassword, const std::string& loginName,
                          const std::string& password);

// What the shop file keeps of the signed-in shop.
struct StoredShop {
  std::string shopName;         // key "店铺"
  std::string logisticsCookie;  // key "cookie"
  std::string tradeCookie;      // key "cookie1"

  friend bool operator==(const StoredShop&, const StoredShop&) = default;
};
// The stored shop name and both cookies.
StoredShop ReadStoredShop(const std::string& shopFile);
// All three keys of the selected shop in one write of the shop file.
bool WriteStoredShop(const std::string& shopFile, const StoredShop& shop);

// The shop list file (config/shops.ini) keeps every signed-in shop in sections "店铺1", "店铺2", … with the
// shop file's keys and scrambling; the shop file keeps the selected one. A shop without a name is no shop.
std::vector<StoredShop> ReadShopList(const std::string& shopListFile);
// The whole list in one write of the file.
bool WriteShopList(const std::string& shopListFile, const std::vector<StoredShop>& shops);
// Every signed-in shop, the selected one (the shop file's) first: the list file's shops after it, one of the
// selected one's name left out. An older run folder without a list file gives its one shop.
std::vector<StoredShop> ReadStoredShops(const std::string& shopFile, const std::string& shopListFile);
// A change of the shops or of the selection: the list file first, with every shop, then the shop file with
// the selected one (shops.front()), each in one write. A crash between them leaves the earlier selection
// with every shop kept and each name with its own cookies. No shop empties both.
bool WriteStoredShops(const std::string& shopFile, const std::string& shopListFile,
                      const std::vector<StoredShop>& shops);
// The store login found the shop's name: keeps the logistics cookie and the name, both scrambled.
bool WriteShopLogin(const std::string& shopFile, const std::string& logisticsCookie,
                    const std::string& shopName);
// The sold-orders page confirmed the session: keeps the trade cookie, scrambled.
bool WriteTradeCookie(const std::string& shopFile, const std::string& tradeCookie);

// The folder the last save dialog of a kind of file ended in ("Export", "Download"), kept in the login
// file's section "Folders"; "" when none was kept yet.
std::string ReadSaveFolder(const std::string& loginFile, const std::string& kind);
bool WriteSaveFolder(const std::string& loginFile, const std::string& kind, const std::string& folder);

}  // namespace tessaloy
