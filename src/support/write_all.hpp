#pragma once
#include <string>
#include <string_view>

namespace tessaloy {

// Writes every byte to the open file descriptor, going on after short writes; false when a write fails.
bool WriteAll(int fd, std::string_view bytes);

// The whole file goes to a temporary file beside it (created 0600), which then replaces the old file in one
// rename, so a crash never leaves half a file. False when it could not be written; the old file then stays.
bool ReplaceFileAtomically(const std::string& path, std::string_view bytes);

}  // namespace tessaloy
