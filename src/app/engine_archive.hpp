#pragma once
// The engine archive that the build embeds in the program (link tessaloy_engine_archive).
#include <string_view>

extern "C" const char tessaloy_engine_archive_start[];
extern "C" const char tessaloy_engine_archive_end[];

namespace tessaloy {

inline std::string_view EmbeddedEngineArchive() {
  return {tessaloy_engine_archive_start,
          static_cast<std::size_t>(tessaloy_engine_archive_end - tessaloy_engine_archive_start)};
}

}  // namespace tessaloy
