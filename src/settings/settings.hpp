#pragma once
// The two settings files of a run: the shop file (section "店铺") and the login file (section "Login"). Read
// and written at the moment they are needed; nothing is cached.
#include <string>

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
};
// The stored shop name and both cookies.
StoredShop ReadStoredShop(const std::string& shopFile);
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
