#pragma once
#include <string>
#include <string_view>

namespace tessaloy {

// The file name a download answer names: the text after "filename=" when it ends the head, else the
// address's last path part. Quotes and all, as the server wrote it.
std::string DownloadFileName(std::string_view head, std::string_view address);

// The name reduced to a plain file name for the save dialog, so a server cannot steer where the file lands or
// what it replaces: quotes around it dropped, only what follows the last "/" or "\", control characters and
// leading dots removed (a name of dots only gives the empty name), and a suffix other than .xls, .xlsx or
// .csv (any case) replaced by .xls.
std::string PlainFileName(std::string_view name);

}  // namespace tessaloy
