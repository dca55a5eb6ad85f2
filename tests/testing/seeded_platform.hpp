#pragma once
// The sandbox Gift platform as window tests use it: started on a free loopback port from a seed of the
// test's own, written into the test's run directory.
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "sandbox/gift_platform.hpp"

namespace tessaloy::testing {

// Null when the seed does not load or the platform cannot listen.
inline std::unique_ptr<sandbox::GiftPlatform> StartSeededPlatform(const std::string& runDirectory,
                                                                  std::string_view seed) {
  const std::string file = runDirectory + "/seed.json";
  std::ofstream(file, std::ios::binary) << seed;
  auto platform = std::make_unique<sandbox::GiftPlatform>(file);
  if (!platform->Loaded() || !platform->Start()) return nullptr;
  return platform;
}

}  // namespace tessaloy::testing
