#include "rundir/run_directory.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <vector>

#include "build_config.hpp"

namespace tessaloy {

RunPaths RunPathsOf(const std::string& runDirectory) {
  const std::string config = runDirectory + "/config";
  return {.folder = runDirectory,
          .configFolder = config,
          .savedAnswers = config + "/" + kSavedAnswersName,
          .runLock = config + "/" + kRunLockName,
          .engineFile = runDirectory + "/" + kEngineName,
          .engineArchive = runDirectory + "/data",
          .shopFile = runDirectory + "/Config.ini",
          .shopListFile = config + "/shops.ini",
          .loginFile = config + "/Config.ini",
          .siteFile = config + "/site.ini",
          .ledger = config + "/ledger.sqlite",
          .receivers = config + "/receivers.txt",
          .cookieFolder = runDirectory + "/cookie/"};
}
namespace fs = std::filesystem;

namespace {

std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::string AccountHome() {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir)
    return "";
  return found->pw_dir;
}

// mkdir -p with 0700 for every folder it makes; existing folders keep their modes.
void MakeFolders(const std::string& path) {
  std::string prefix;
  for (std::size_t at = 0; at != std::string::npos;) {
    const std::size_t next = path.find('/', at + 1);
    prefix = path.substr(0, next);
    if (!prefix.empty()) ::mkdir(prefix.c_str(), 0700);  // an existing folder or a failure: go on
    at = next;
  }
}

}  // namespace

RunDirectoryChoice ChooseRunDirectory(const RunDirectoryFacts& facts) {
  using Source = RunDirectoryChoice::Source;
  if (!facts.chosen.empty()) {
    std::error_code ec;
    fs::path chosen = fs::absolute(facts.chosen, ec);
    if (ec) chosen = facts.chosen;
    return {Source::Chosen, WithoutTrailingSlash(chosen.lexically_normal().string())};
  }
  if (facts.programFolderWritable) return {Source::ProgramFolder, facts.programFolder};
  // A relative $XDG_DATA_HOME would move with the current folder; such a value counts as unset.
  if (!facts.xdgDataHome.empty() && facts.xdgDataHome.front() == '/')
    return {Source::DataHome, WithoutTrailingSlash(facts.xdgDataHome) + "/tessaloy"};
  if (!facts.home.empty() && facts.home.front() == '/') {
    const std::string home = WithoutTrailingSlash(facts.home);
    return {Source::HomeData, (home == "/" ? "" : home) + "/.local/share/tessaloy"};
  }
  return {Source::ProgramFolder, facts.programFolder};
}

bool ProgramFolderWritable(const std::string& programFolder) {
  const std::string folder = WithoutTrailingSlash(programFolder);
  if (folder == "/usr" || folder.starts_with("/usr/")) return false;
  return ::access(folder.c_str(), W_OK | X_OK) == 0;
}

std::string ProgramFolder() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  // Never "": every path below would then start at the file system's root.
  if (ec || exe.parent_path().empty()) return ".";
  return exe.parent_path().string();
}

std::string RunDirectory(const std::string& chosen) {
  const std::string programFolder = ProgramFolder();
  std::string home = Env("HOME");
  if (home.empty()) home = AccountHome();
  const RunDirectoryChoice choice = ChooseRunDirectory({.programFolder = programFolder,
                                                        .programFolderWritable = ProgramFolderWritable(programFolder),
                                                        .xdgDataHome = Env("XDG_DATA_HOME"),
                                                        .home = home,
                                                        .chosen = chosen});
  if (choice.source != RunDirectoryChoice::Source::ProgramFolder) MakeFolders(choice.path);
  return choice.path;
}

CommandLine ParseCommandLine(int argc, const char* const* argv) {
  CommandLine result;
  constexpr std::string_view kRunDir = "--run-dir";
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i] ? argv[i] : "";
    if (argument == "--version") {
      return {.action = CommandLine::Action::PrintVersion, .text = std::string("Tessaloy ") + build::kVersion + "\n"};
    }
    if (argument == "--help" || argument == "-h") {
      return {.action = CommandLine::Action::PrintUsage,
              .text = "usage: tessaloy [--run-dir DIR] [--version] [Qt options]\n"
                      "  --run-dir DIR  keep the settings, cookies and the web engine in DIR\n"
                      "  --version      print the version and end\n"};
    }
    std::string_view value;
    if (argument == kRunDir) {
      if (i + 1 >= argc || !argv[i + 1]) {
        return {.action = CommandLine::Action::Refuse, .text = "tessaloy: --run-dir needs a folder\n"};
      }
      value = argv[++i];
    } else if (argument.starts_with(kRunDir) && argument.size() > kRunDir.size() && argument[kRunDir.size()] == '=') {
      value = argument.substr(kRunDir.size() + 1);
    } else {
      continue;  // Qt's own options (-platform, -style ...) and anything else
    }
    if (value.empty()) return {.action = CommandLine::Action::Refuse, .text = "tessaloy: --run-dir needs a folder\n"};
    result.runDirectory = std::string(value);
  }
  return result;
}

int FinishWithoutWindow(const CommandLine& commandLine) {
  switch (commandLine.action) {
    case CommandLine::Action::Run:
      return 0;
    case CommandLine::Action::PrintVersion:
    case CommandLine::Action::PrintUsage:
      std::fputs(commandLine.text.c_str(), stdout);
      return 0;
    case CommandLine::Action::Refuse:
      std::fputs(commandLine.text.c_str(), stderr);
      return 2;
  }
  return 2;
}

}  // namespace tessaloy
