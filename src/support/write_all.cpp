#include "support/write_all.hpp"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace tessaloy {

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

std::string NewFileBeside(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string temporary = folder + "." + name + ".XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);  // created 0600, never through a link
  if (fd < 0) return {};
  ::close(fd);
  return temporary;
}

bool ReplaceWithFile(const std::string& path, const std::string& finished) {
  if (::rename(finished.c_str(), path.c_str()) == 0) return true;
  const int error = errno;
  ::unlink(finished.c_str());
  errno = error;
  return false;
}

bool ReplaceFileWith(const std::string& path, std::string_view bytes) {
  const std::string temporary = NewFileBeside(path);
  if (temporary.empty()) return false;
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  bool written = fd >= 0 && WriteAll(fd, bytes) && ::fsync(fd) == 0;
  int error = errno;
  if (fd >= 0 && ::close(fd) != 0 && written) {
    written = false;
    error = errno;
  }
  if (!written) {
    ::unlink(temporary.c_str());
    errno = error;
    return false;
  }
  return ReplaceWithFile(path, temporary);
}

}  // namespace tessaloy
