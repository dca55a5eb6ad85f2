#pragma once
// The run directory and the start sequence: working folders and the web engine file.
#include <string>
#include <string_view>

#include "rundir/run_directory.hpp"

namespace tessaloy {

// Prepares the run directory for a run: "config/" (created 0700 when missing), "config/tmp/" emptied, and
// "node.dll" unpacked from the engine archive when it does not exist (existence only: a file of any content
// stays). No step stops the others; failures leave the views without an engine.
void RunStartSequence(const std::string& runDirectory, std::string_view engineArchive);

// Run directory + "/cookie/", the member-centre view's cookie and local-storage folder, created (0700) when
// missing; an existing folder and its content stay as they are.
std::string MemberStorageFolder(const std::string& runDirectory);

// Unpacks every entry of the ZIP file into the folder. Entries with a folder part are skipped; each file
// appears under its name only once completely written. False when the archive could not be read fully.
bool UnpackArchive(const std::string& archivePath, const std::string& targetFolder);

}  // namespace tessaloy
