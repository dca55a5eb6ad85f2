#include "rundir/start_up.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include <unzip.h>

#include "support/write_all.hpp"

namespace tessaloy {
namespace fs = std::filesystem;

namespace {

bool Exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

bool WriteWholeFile(const std::string& path, std::string_view bytes, mode_t mode) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return false;
  const bool ok = WriteAll(fd, bytes);
  return ::close(fd) == 0 && ok;
}

// Streams the current entry to `path`; false on a read, write or checksum failure.
bool ExtractCurrentEntry(unzFile zip, const std::string& path) {
  if (unzOpenCurrentFile(zip) != UNZ_OK) return false;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755);
  bool ok = fd >= 0;
  std::vector<char> buffer(1 << 16);
  while (ok) {
    const int read = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()));
    if (read < 0) ok = false;
    if (read <= 0) break;
    ok = WriteAll(fd, std::string_view(buffer.data(), static_cast<std::size_t>(read)));
  }
  if (unzCloseCurrentFile(zip) != UNZ_OK) ok = false;  // a CRC mismatch shows here
  if (fd >= 0 && ::close(fd) != 0) ok = false;
  return ok;
}

}  // namespace

bool UnpackArchive(const std::string& archivePath, const std::string& targetFolder) {
  unzFile zip = unzOpen64(archivePath.c_str());
  if (!zip) return false;
  bool ok = true;
  for (int step = unzGoToFirstFile(zip); step == UNZ_OK; step = unzGoToNextFile(zip)) {
    char name[512] = {};
    if (unzGetCurrentFileInfo64(zip, nullptr, name, sizeof name - 1, nullptr, 0, nullptr, 0) != UNZ_OK) {
      ok = false;
      break;
    }
    const std::string entry = name;
    // Only plain file names: an entry may never reach outside the target folder.
    if (entry.empty() || entry == "." || entry == ".." || entry.find_first_of("/\\") != std::string::npos) continue;
    const std::string target = targetFolder + "/" + entry;
    const std::string partial = target + ".part";
    // A half-written engine must never stand under its name: the next start would take it as present.
    if (ExtractCurrentEntry(zip, partial) && ::rename(partial.c_str(), target.c_str()) == 0) continue;
    ::unlink(partial.c_str());
    ok = false;
  }
  unzClose(zip);
  return ok;
}

std::string MemberStorageFolder(const std::string& runDirectory) {
  const std::string folder = runDirectory + "/cookie/";
  ::mkdir(folder.c_str(), 0700);  // fails harmlessly when it exists or cannot be made
  return folder;
}

void RunStartSequence(const std::string& runDirectory, std::string_view engineArchive) {
  std::error_code ec;
  // No trailing "/" on these paths: with one, a link named tmp would be followed and its target emptied.
  const std::string config = runDirectory + "/config";
  if (!Exists(config)) ::mkdir(config.c_str(), 0700);

  const std::string tmp = config + "/tmp";
  fs::remove_all(tmp, ec);  // a link is removed, never followed
  if (!Exists(tmp)) ::mkdir(tmp.c_str(), 0700);

  const std::string engine = runDirectory + "/node.dll";
  if (!Exists(engine)) {
    const std::string data = runDirectory + "/data";
    ::unlink(data.c_str());  // a leftover of an interrupted start, or a link, is replaced rather than written through
    if (WriteWholeFile(data, engineArchive, 0600)) UnpackArchive(data, runDirectory);
    ::unlink(data.c_str());
  }
}

}  // namespace tessaloy
