#pragma once
// The run directory and the start sequence: working folders, the run's lock and the web engine file.
#include <string>
#include <string_view>

#include "rundir/run_directory.hpp"

namespace tessaloy {

// The lock on "config/lock" that one run of the program holds on its run directory until it ends (the system
// lets go of it when the process dies, a crash included).
class RunLock {
 public:
  RunLock() = default;
  explicit RunLock(int fd) : fd_(fd) {}
  ~RunLock();
  RunLock(RunLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  RunLock& operator=(RunLock&& other) noexcept;
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

inline constexpr char kAlreadyRunning[] = "程序已在运行";

struct StartSequenceResult {
  enum class Outcome {
    Ready,           // go on to the window (a step that failed leaves the views without an engine)
    ConfigRefused,   // "config" is a link, not a folder, or another user's: nothing was touched
    AlreadyRunning,  // another run holds this run directory: nothing was touched
  };
  Outcome outcome = Outcome::Ready;
  std::string message;  // what the shop keeper is told before the program ends; empty when Ready
  RunLock lock;         // held for the run when Ready (not when config/ could not be made at all)
};

// Prepares the run directory for a run: "config/" created 0700 when missing and refused unless it is a real
// folder of this user; "config/lock" taken, so that a second run on the folder stops before it changes
// anything; "config/tmp/" emptied without following any link inside; "node.dll" unpacked from the engine
// archive when it is missing or is not the archive's engine (its size and time differ from the archive's
// entry). Files are created never through a link. No step of the unpacking stops the others.
StartSequenceResult RunStartSequence(const RunPaths& run, std::string_view engineArchive);

// The member-centre view's cookie and local-storage folder, created (0700) when missing; an existing folder
// and its content stay as they are. Gives back the folder.
std::string MemberStorageFolder(const std::string& cookieFolder);

// Unpacks every entry of the ZIP file into the folder. Entries with a folder part are skipped; each file
// appears under its name only once completely written, with the entry's time as its modification time.
// False when the archive could not be read fully.
bool UnpackArchive(const std::string& archivePath, const std::string& targetFolder);

}  // namespace tessaloy
