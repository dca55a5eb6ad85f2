#pragma once
// Every byte of a file; empty when it cannot be read.
#include <fstream>
#include <iterator>
#include <string>

namespace tessaloy::testing {

inline std::string FileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}  // namespace tessaloy::testing
