// tessaloy-sandbox --port N [--seed FILE] [--trade-port N] [--logistics-port N] [--shop-orders N]
// [--shop2-orders N] [--shop-cert FILE] [--shop-sessions FILE]: the stand-in Gift platform on 127.0.0.1:N and the
// two demo shops' trade and logistics hosts over https (free ports unless given) until SIGINT or SIGTERM. The shop certificate's PEM goes
// to its FILE; the shop's sessions are kept in theirs, so a signed-in shop survives a restart.
#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sandbox/gift_platform.hpp"
#include "sandbox/shop_sites.hpp"

namespace {

bool ReadNumber(const char* text, int low, int high, int& number) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < low || value > high) return false;
  number = static_cast<int>(value);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int port = 18080, tradePort = 0, logisticsPort = 0;
  int shopOrders = tessaloy::sandbox::ShopSites::kDemoPaidOrders;
  int secondShopOrders = tessaloy::sandbox::ShopSites::kSecondShopPaidOrders;
  std::string seed = TESSALOY_SANDBOX_SEED;
  std::string shopCert, shopSessions;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    const bool hasValue = i + 1 < argc;
    bool ok = hasValue;
    if (ok && option == "--port") ok = ReadNumber(argv[++i], 1, 65535, port);
    else if (ok && option == "--trade-port") ok = ReadNumber(argv[++i], 0, 65535, tradePort);
    else if (ok && option == "--logistics-port") ok = ReadNumber(argv[++i], 0, 65535, logisticsPort);
    else if (ok && option == "--shop-orders") ok = ReadNumber(argv[++i], 0, 1000000, shopOrders);
    else if (ok && option == "--shop2-orders") ok = ReadNumber(argv[++i], 0, 1000000, secondShopOrders);
    else if (ok && option == "--seed") seed = argv[++i];
    else if (ok && option == "--shop-cert") shopCert = argv[++i];
    else if (ok && option == "--shop-sessions") shopSessions = argv[++i];
    else ok = false;
    if (!ok) {
      std::fprintf(stderr,
                   "usage: tessaloy-sandbox --port N [--seed FILE] [--trade-port N] [--logistics-port N]"
                   " [--shop-orders N] [--shop2-orders N] [--shop-cert FILE] [--shop-sessions FILE]\n");
      return 2;
    }
  }

  // Block the stop signals before the server threads start, so that only sigwait below receives them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  tessaloy::sandbox::GiftPlatform platform(seed);
  if (!platform.Loaded()) {
    std::fprintf(stderr, "tessaloy-sandbox: cannot read the seed file %s\n", seed.c_str());
    return 1;
  }
  if (!platform.Start(port)) {
    std::fprintf(stderr, "tessaloy-sandbox: cannot listen on 127.0.0.1:%d\n", port);
    return 1;
  }
  tessaloy::sandbox::ShopSites shop(shopOrders, secondShopOrders);
  if (!shopSessions.empty()) shop.KeepSessionsIn(shopSessions);
  if (!shop.Start(tradePort, logisticsPort)) {
    std::fprintf(stderr, "tessaloy-sandbox: cannot start the shop sites (certificate or ports %d, %d)\n", tradePort,
                 logisticsPort);
    return 1;
  }
  if (!shopCert.empty() && !shop.WriteCertificate(shopCert)) {
    std::fprintf(stderr, "tessaloy-sandbox: cannot write the shop certificate to %s\n", shopCert.c_str());
    return 1;
  }
  std::printf("Gift platform: http://%s/\n", platform.Host().c_str());
  std::printf("Member centre login: http://%s/Login/index.html\n", platform.Host().c_str());
  std::printf("Taobao trade host: %s\n", shop.TradeHost().c_str());
  std::printf("Taobao logistics host: %s\n", shop.LogisticsHost().c_str());
  std::printf("Shop sign-in: https://%s/user/logis_tools.htm as %s / %s (%d paid orders)\n",
              shop.LogisticsHost().c_str(), tessaloy::sandbox::ShopSites::kAccount,
              tessaloy::sandbox::ShopSites::kPassword, shopOrders);
  std::printf("Second shop sign-in: the same page as %s / %s (%d paid orders)\n",
              tessaloy::sandbox::ShopSites::kSecondAccount, tessaloy::sandbox::ShopSites::kSecondPassword,
              secondShopOrders);
  std::printf("Shop certificate SHA-256: %s\n", shop.CertificateSha256().c_str());
  std::fflush(stdout);

  int received = 0;
  sigwait(&stopSignals, &received);
  shop.Stop();
  platform.Stop();
  std::printf("tessaloy-sandbox: stopped\n");
  return 0;
}
