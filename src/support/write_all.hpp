#pragma once
#include <string>
#include <string_view>

namespace tessaloy {

// Writes every byte to the open file descriptor, going on after short writes; false when a write fails.
bool WriteAll(int fd, std::string_view bytes);

// A new empty file beside path (in its folder, so that a rename can replace path), created 0600 and closed;
// its name, or empty when none could be made.
std::string NewFileBeside(const std::string& path);

// Moves the finished file over path in one rename; on failure the file is removed and path stays as it was.
bool ReplaceWithFile(const std::string& path, const std::string& finished);

// Replaces the file at path with the bytes: written whole to a file beside it first, so a full disk or a
// crash leaves the old file as it was, never a part of the new one. The new file is 0600.
bool ReplaceFileWith(const std::string& path, std::string_view bytes);

}  // namespace tessaloy
