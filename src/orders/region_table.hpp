#pragma once
// Provinces, their cities and their county-level districts, from the region table that the build embeds
// (src/orders/regions.txt, made by tools/regions/generate_regions.py).
#include <string>
#include <string_view>
#include <vector>

namespace tessaloy {

struct RegionCity {
  std::string name;       // "杭州市"; a municipality is its own one city, "北京市"
  std::string shortName;  // "杭州"; empty when the city has none
  std::vector<std::string> districts;
};

struct RegionProvince {
  std::string name;       // "广西壮族自治区"
  std::string shortName;  // "广西"
  std::vector<RegionCity> cities;
};

using RegionTable = std::vector<RegionProvince>;

// Lines of the table's text form; comment lines start with "#". Lines that do not fit are skipped.
RegionTable ParseRegionTable(std::string_view text);

// The embedded table, parsed on first use.
const RegionTable& EmbeddedRegionTable();

}  // namespace tessaloy
