#pragma once
#include <string>
#include <string_view>

namespace tessaloy {

// The file name a download answer names: the text after "filename=" when it ends the head, else the
// address's last path part. Quotes and all, as the server wrote it.
std::string DownloadFileName(std::string_view head, std::string_view address);

// The name reduced to a plain file name for the save dialog, so a server cannot steer where the file lands:
// quotes around it dropped, only what follows the last "/" or "\", control characters removed, and a name of
// dots only (".", "..") given up for the empty name.
std::string PlainFileName(std::string_view name);

}  // namespace tessaloy
