#pragma once
// The site file of a test's run directory, naming the sandbox the test started, as the demo writes it.
#include <fstream>
#include <string>

#include "rundir/run_directory.hpp"

namespace tessaloy::testing {

struct SiteFile {
  std::string host;  // the sandbox Gift platform
  std::string name = "礼品云仓";
  std::string tradeHost;      // empty: the build's default
  std::string logisticsHost;  // empty: the build's default
};

// Writes the run directory's site file (its config folder must exist).
inline void WriteSiteFile(const std::string& runDirectory, const SiteFile& site) {
  std::ofstream file(RunPathsOf(runDirectory).siteFile, std::ios::binary | std::ios::trunc);
  file << "[Site]\nHost=" << site.host << "\nName=" << site.name << "\n";
  if (!site.tradeHost.empty() || !site.logisticsHost.empty()) {
    file << "[Taobao]\n";
    if (!site.tradeHost.empty()) file << "TradeHost=" << site.tradeHost << "\n";
    if (!site.logisticsHost.empty()) file << "LogisticsHost=" << site.logisticsHost << "\n";
  }
}

}  // namespace tessaloy::testing
