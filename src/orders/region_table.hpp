#pragma once
// Provinces, their cities and their county-level districts, from the region table that the build embeds
// (src/orders/regions.txt, made by tools/regions/generate_regions.py), with the other names of its places
// that the build derives from it (generate_regions.py --aliases).
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tessaloy {

// Another name of a district: "西湖" for 西湖区, or an abolished district's name for its successor.
struct RegionDistrictAlias {
  std::string name;
  std::size_t district = 0;  // index into the city's districts
  bool bounded = false;      // counts only where a space, tab, "/", "," or the end follows it
};

struct RegionCity {
  std::string name;       // "杭州市"; a municipality is its own one city, "北京市"
  std::string shortName;  // "杭州"; empty when the city has none
  std::vector<std::string> districts;
  std::vector<std::string> aliases;  // "延边" for 延边朝鲜族自治州
  std::vector<RegionDistrictAlias> districtAliases;
};

struct RegionProvince {
  std::string name;       // "广西壮族自治区"
  std::string shortName;  // "广西"
  std::vector<RegionCity> cities;
};

using RegionTable = std::vector<RegionProvince>;

// Lines of the table's text form; comment lines start with "#". Lines that do not fit are skipped.
RegionTable ParseRegionTable(std::string_view text);

// Adds the other names of the alias text (lines "C\tprovince\tcity\talias" and
// "D\tprovince\tcity\tdistrict\talias\tB|E"); lines naming no place of the table are skipped.
void AddRegionAliases(RegionTable& table, std::string_view text);

// The embedded table with its other names, parsed on first use.
const RegionTable& EmbeddedRegionTable();

}  // namespace tessaloy
