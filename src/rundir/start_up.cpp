#include "rundir/start_up.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <optional>
#include <vector>

#include <unzip.h>

#include "support/write_all.hpp"

namespace tessaloy {

namespace {


// A new file that no link or earlier file stands in for: whatever holds the name is removed first, and the
// open refuses a name that turns up again meanwhile.
int CreateFresh(const std::string& path, mode_t mode) {
  ::unlink(path.c_str());
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

bool WriteWholeFile(const std::string& path, std::string_view bytes, mode_t mode) {
  const int fd = CreateFresh(path, mode);
  if (fd < 0) return false;
  const bool ok = WriteAll(fd, bytes);
  return ::close(fd) == 0 && ok;
}

// A ZIP entry's DOS date and time as a file time, read as UTC on both sides so the zone never matters.
timespec DosTime(unsigned long dos) {
  std::tm parts{};
  parts.tm_sec = static_cast<int>((dos & 0x1F) * 2);
  parts.tm_min = static_cast<int>((dos >> 5) & 0x3F);
  parts.tm_hour = static_cast<int>((dos >> 11) & 0x1F);
  parts.tm_mday = static_cast<int>((dos >> 16) & 0x1F);
  parts.tm_mon = static_cast<int>(((dos >> 21) & 0x0F)) - 1;
  parts.tm_year = static_cast<int>((dos >> 25) & 0x7F) + 80;
  return {timegm(&parts), 0};
}

// Streams the current entry to `path`, stamped with the entry's time; false on a read, write or checksum
// failure.
bool ExtractCurrentEntry(unzFile zip, const std::string& path, unsigned long dosTime) {
  if (unzOpenCurrentFile(zip) != UNZ_OK) return false;
  const int fd = CreateFresh(path, 0755);
  bool ok = fd >= 0;
  std::vector<char> buffer(1 << 16);
  while (ok) {
    const int read = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()));
    if (read < 0) ok = false;
    if (read <= 0) break;
    ok = WriteAll(fd, std::string_view(buffer.data(), static_cast<std::size_t>(read)));
  }
  if (unzCloseCurrentFile(zip) != UNZ_OK) ok = false;  // a CRC mismatch shows here
  if (ok) {
    const timespec times[2] = {{0, UTIME_OMIT}, DosTime(dosTime)};
    ok = ::futimens(fd, times) == 0;
  }
  if (fd >= 0 && ::close(fd) != 0) ok = false;
  return ok;
}

unsigned Read16(std::string_view bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
}
unsigned long Read32(std::string_view bytes, std::size_t at) { return Read16(bytes, at) | Read16(bytes, at + 2) << 16; }

// What the engine file must look like to be the archive's: the entry's unpacked size and its time.
struct EngineStamp {
  off_t size = 0;
  time_t modified = 0;
};

// The engine entry's stamp, read from the archive's central directory; nothing when it has none.
std::optional<EngineStamp> ArchiveEngineStamp(std::string_view zip) {
  constexpr std::size_t kEndRecord = 22, kEntryHead = 46;
  if (zip.size() < kEndRecord) return std::nullopt;
  std::size_t end = zip.size() - kEndRecord;
  while (Read32(zip, end) != 0x06054B50) {
    if (end == 0 || zip.size() - end > kEndRecord + 0xFFFF) return std::nullopt;
    --end;
  }
  std::size_t at = Read32(zip, end + 16);
  for (unsigned entry = 0, entries = Read16(zip, end + 10); entry < entries; ++entry) {
    if (at + kEntryHead > zip.size() || Read32(zip, at) != 0x02014B50) return std::nullopt;
    const unsigned long dos = Read16(zip, at + 12) | static_cast<unsigned long>(Read16(zip, at + 14)) << 16;
    const unsigned long size = Read32(zip, at + 24);
    const std::size_t nameSize = Read16(zip, at + 28);
    if (at + kEntryHead + nameSize > zip.size()) return std::nullopt;
    if (zip.substr(at + kEntryHead, nameSize) == kEngineName && size != 0xFFFFFFFF)
      return EngineStamp{static_cast<off_t>(size), DosTime(dos).tv_sec};
    at += kEntryHead + nameSize + Read16(zip, at + 30) + Read16(zip, at + 32);
  }
  return std::nullopt;
}

// The engine in place is the archive's: a plain file (not a link) of its size and time. With no engine in
// the archive, any file counts as it always did.
bool EngineInPlace(const std::string& path, const std::optional<EngineStamp>& stamp) {
  struct stat file{};
  if (::lstat(path.c_str(), &file) != 0) return false;
  if (!stamp) return true;
  return S_ISREG(file.st_mode) && file.st_size == stamp->size && file.st_mtim.tv_sec == stamp->modified;
}

// Removes what `name` in the folder is, the whole tree below a folder, never through a link: a link is
// removed itself. Trees deeper than this are left (tmp is then not emptied).
void RemoveTreeAt(int folder, const char* name, int depth = 0) {
  const int fd = ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    ::unlinkat(folder, name, 0);
    return;
  }
  DIR* listing = ::fdopendir(fd);
  if (!listing) {
    ::close(fd);
    return;
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view entryName = entry->d_name;
    if (entryName != "." && entryName != "..") names.emplace_back(entryName);
  }
  if (depth < 64) {
    for (const std::string& inner : names) RemoveTreeAt(::dirfd(listing), inner.c_str(), depth + 1);
  }
  ::closedir(listing);
  ::unlinkat(folder, name, AT_REMOVEDIR);
}

std::string ConfigRefusal(const std::string& config) {
  return "运行文件夹中的 config 不是当前用户自己的文件夹（可能是一个链接或别人的文件夹），为安全起见程序将退出：" + config;
}

}  // namespace

RunLock::~RunLock() {
  if (fd_ >= 0) ::close(fd_);
}

RunLock& RunLock::operator=(RunLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

bool UnpackArchive(const std::string& archivePath, const std::string& targetFolder) {
  unzFile zip = unzOpen64(archivePath.c_str());
  if (!zip) return false;
  bool ok = true;
  for (int step = unzGoToFirstFile(zip); step == UNZ_OK; step = unzGoToNextFile(zip)) {
    char name[512] = {};
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name - 1, nullptr, 0, nullptr, 0) != UNZ_OK) {
      ok = false;
      break;
    }
    const std::string entry = name;
    // Only plain file names: an entry may never reach outside the target folder.
    if (entry.empty() || entry == "." || entry == ".." || entry.find_first_of("/\\") != std::string::npos) continue;
    const std::string target = targetFolder + "/" + entry;
    const std::string partial = target + ".part";
    // A half-written engine must never stand under its name: the next start would take it as present.
    if (ExtractCurrentEntry(zip, partial, info.dosDate) && ::rename(partial.c_str(), target.c_str()) == 0) continue;
    ::unlink(partial.c_str());
    ok = false;
  }
  unzClose(zip);
  return ok;
}

std::string MemberStorageFolder(const std::string& cookieFolder) {
  const std::string& folder = cookieFolder;
  ::mkdir(folder.c_str(), 0700);  // fails harmlessly when it exists or cannot be made
  return folder;
}

StartSequenceResult RunStartSequence(const RunPaths& run, std::string_view engineArchive) {
  using Outcome = StartSequenceResult::Outcome;
  StartSequenceResult result;
  // No trailing "/" on these paths, and the folder opened without following a link: every later step works
  // inside the folder that was checked.
  const std::string& config = run.configFolder;
  if (::mkdir(config.c_str(), 0700) != 0 && errno != EEXIST) {
    // A run directory that cannot hold a config folder (read-only, or below a file) holds no settings
    // either; the run goes on without them.
  }
  const int configFd = ::open(config.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat folder{};
  if (configFd >= 0 && ::fstat(configFd, &folder) == 0 && folder.st_uid != ::geteuid()) {
    ::close(configFd);
    return {Outcome::ConfigRefused, ConfigRefusal(config), {}};
  }
  if (configFd < 0) {
    struct stat entry{};
    if (::lstat(config.c_str(), &entry) == 0) return {Outcome::ConfigRefused, ConfigRefusal(config), {}};
  } else {
    // Before anything of the run's is touched: a second run on this folder stops here.
    const int lockFd = ::openat(configFd, kRunLockName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lockFd >= 0 && ::flock(lockFd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
      ::close(lockFd);
      ::close(configFd);
      return {Outcome::AlreadyRunning, kAlreadyRunning, {}};
    }
    result.lock = RunLock(lockFd);
    RemoveTreeAt(configFd, kSavedAnswersName);
    ::mkdirat(configFd, kSavedAnswersName, 0700);
    ::close(configFd);
  }

  if (!EngineInPlace(run.engineFile, ArchiveEngineStamp(engineArchive))) {
    const std::string& data = run.engineArchive;
    if (WriteWholeFile(data, engineArchive, 0600)) UnpackArchive(data, run.folder);
    ::unlink(data.c_str());
  }
  return result;
}

}  // namespace tessaloy
