#include "orders/region_table.hpp"

#include "support/text.hpp"

extern "C" const char tessaloy_region_table_start[];
extern "C" const char tessaloy_region_table_end[];
extern "C" const char tessaloy_region_aliases_start[];
extern "C" const char tessaloy_region_aliases_end[];

namespace tessaloy {

RegionTable ParseRegionTable(std::string_view text) {
  RegionTable table;
  for (std::string_view line : SplitView(text, "\n")) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    const std::size_t equals = line.find('=');
    const std::string_view names = line.substr(0, equals);
    const std::size_t bar = names.find('|');
    const std::string name(names.substr(0, bar));
    const std::string shortName(bar == std::string_view::npos ? std::string_view() : names.substr(bar + 1));
    if (name.empty()) continue;
    if (equals == std::string_view::npos) {
      table.push_back({name, shortName, {}});
      continue;
    }
    if (table.empty()) continue;  // a city before any province
    RegionCity city{name, shortName, {}};
    for (std::string_view district : SplitView(line.substr(equals + 1), ",")) {
      if (!district.empty()) city.districts.emplace_back(district);
    }
    table.back().cities.push_back(std::move(city));
  }
  return table;
}

void AddRegionAliases(RegionTable& table, std::string_view text) {
  for (std::string_view line : SplitView(text, "\n")) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::vector<std::string_view> fields = SplitView(line, "\t");
    const bool isCity = fields.size() == 4 && fields[0] == "C";
    const bool isDistrict = fields.size() == 6 && fields[0] == "D";
    if (!isCity && !isDistrict) continue;
    for (RegionProvince& province : table) {
      if (province.name != fields[1]) continue;
      for (RegionCity& city : province.cities) {
        if (city.name != fields[2]) continue;
        if (isCity) {
          city.aliases.emplace_back(fields[3]);
          break;
        }
        for (std::size_t k = 0; k < city.districts.size(); ++k) {
          if (city.districts[k] == fields[3]) {
            city.districtAliases.push_back({std::string(fields[4]), k, fields[5] == "B"});
            break;
          }
        }
        break;
      }
      break;
    }
  }
}

const RegionTable& EmbeddedRegionTable() {
  // Constant data of the program, parsed once.
  static const RegionTable table = [] {
    RegionTable parsed = ParseRegionTable(
        std::string_view(tessaloy_region_table_start,
                         static_cast<std::size_t>(tessaloy_region_table_end - tessaloy_region_table_start)));
    AddRegionAliases(parsed, std::string_view(tessaloy_region_aliases_start,
                                              static_cast<std::size_t>(tessaloy_region_aliases_end -
                                                                       tessaloy_region_aliases_start)));
    return parsed;
  }();
  return table;
}

}  // namespace tessaloy
