#pragma once
// The engine module this build made, for the few tests that drive Chromium offscreen.
#include <cstdlib>
#include <filesystem>
#include <string>

namespace tessaloy::testing {

// Before the engine starts: no network beyond loopback, and no GPU offscreen.
inline const bool kOffscreenEngineFlags = [] {
  setenv("QTWEBENGINE_CHROMIUM_FLAGS",
         "--disable-gpu --disable-background-networking --disable-component-update --disable-sync "
         "--no-first-run --disable-features=NetworkTimeServiceQuerying",
         0);
  return true;
}();

// build + "/engine/node.dll" (the test run names the build in TESSALOY_BUILD_DIR); "" when it is not there.
inline std::string EngineModulePath() {
  const char* build = std::getenv("TESSALOY_BUILD_DIR");
  const std::string path = std::string(build != nullptr ? build : ".") + "/engine/node.dll";
  return std::filesystem::exists(path) ? path : std::string();
}

}  // namespace tessaloy::testing
