// tessaloy-demo-shop RUN_DIR NAME: gives a demo run directory a signed-in shop, as a store login would leave
// it, so the demo can open the bulk-shipping window. An existing shop session is left alone.
#include <cstdio>
#include <string>

#include "app/settings.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: tessaloy-demo-shop RUN_DIR NAME\n");
    return 2;
  }
  const std::string runDirectory = argv[1];
  if (!tessaloy::ReadShopSession(runDirectory).shopName.empty()) return 0;
  if (!tessaloy::WriteShopLogin(runDirectory, "", argv[2])) {
    std::fprintf(stderr, "tessaloy-demo-shop: cannot write the shop file in %s\n", runDirectory.c_str());
    return 1;
  }
  return 0;
}
