// tessaloy-demo-shop RUN_DIR NAME [SESSIONS_FILE]: gives a demo run directory a signed-in shop, as a store login
// would leave it, so the demo can open the bulk-shipping window and ship. With the sandbox's sessions file (run
// before the sandbox starts, which reads it) the shop gets a session of its own, so its cookies work on the
// sandbox's shop sites. An existing shop session with cookies is left alone.
#include <cstdio>
#include <string>

#include "app/settings.hpp"
#include "sandbox/shop_sites.hpp"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: tessaloy-demo-shop RUN_DIR NAME [SESSIONS_FILE]\n");
    return 2;
  }
  const std::string runDirectory = argv[1];
  const tessaloy::ShopSession stored = tessaloy::ReadShopSession(runDirectory);
  if (!stored.shopName.empty() && (argc == 3 || !stored.logisticsCookie.empty())) return 0;
  std::string cookies;
  if (argc == 4) {
    using tessaloy::sandbox::ShopSites;
    ShopSites sites(0);
    sites.KeepSessionsIn(argv[3]);
    cookies = sites.SignIn(ShopSites::kAccount, ShopSites::kPassword);
  }
  if (!tessaloy::WriteShopLogin(runDirectory, cookies, argv[2]) ||
      (!cookies.empty() && !tessaloy::WriteTradeCookie(runDirectory, cookies))) {
    std::fprintf(stderr, "tessaloy-demo-shop: cannot write the shop file in %s\n", runDirectory.c_str());
    return 1;
  }
  return 0;
}
