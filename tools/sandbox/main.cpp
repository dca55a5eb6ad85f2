// tessaloy-sandbox --port N [--seed FILE]: the stand-in Gift platform on 127.0.0.1:N until SIGINT or SIGTERM.
#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sandbox/gift_platform.hpp"

int main(int argc, char** argv) {
  int port = 18080;
  std::string seed = TESSALOY_SANDBOX_SEED;
  for (int i = 1; i < argc; ++i) {
    std::string option = argv[i];
    if (option == "--port" && i + 1 < argc) {
      port = std::atoi(argv[++i]);
    } else if (option == "--seed" && i + 1 < argc) {
      seed = argv[++i];
    } else {
      std::fprintf(stderr, "usage: tessaloy-sandbox --port N [--seed FILE]\n");
      return 2;
    }
  }
  if (port <= 0 || port > 65535) {
    std::fprintf(stderr, "tessaloy-sandbox: bad port\n");
    return 2;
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
  std::printf("Gift platform: http://%s/\n", platform.Host().c_str());
  std::printf("Member centre login: http://%s/Login/index.html\n", platform.Host().c_str());
  std::fflush(stdout);

  int received = 0;
  sigwait(&stopSignals, &received);
  platform.Stop();
  std::printf("tessaloy-sandbox: stopped\n");
  return 0;
}
