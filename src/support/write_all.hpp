#pragma once
#include <string_view>

namespace tessaloy {

// Writes every byte to the open file descriptor, going on after short writes; false when a write fails.
bool WriteAll(int fd, std::string_view bytes);

}  // namespace tessaloy
