#pragma once
// Where a run keeps its files (settings, cookie/, config/tmp/, node.dll), and the few command-line options.
#include <string>

namespace tessaloy {

// What the choice of the run directory looks at, gathered from the process by RunDirectory().
struct RunDirectoryFacts {
  std::string programFolder;   // the folder of the program file, no trailing "/"
  bool programFolderWritable;  // this user may keep the run's files there
  std::string xdgDataHome;     // $XDG_DATA_HOME; empty when unset
  std::string home;            // $HOME, else the account's home folder; empty when neither is known
  std::string chosen;          // --run-dir DIR; empty when not given
};

struct RunDirectoryChoice {
  enum class Source {
    Chosen,         // --run-dir, made absolute against the current folder
    ProgramFolder,  // a writable program folder: the build tree or a portable copy
    DataHome,       // $XDG_DATA_HOME/tessaloy
    HomeData,       // ~/.local/share/tessaloy
  };
  Source source;
  std::string path;  // no trailing "/" (except for "/" itself)
};

// The rule: --run-dir wins; else a writable program folder; else the user's data folder, where an
// $XDG_DATA_HOME that is not absolute counts as unset. With no home folder known, the program folder.
RunDirectoryChoice ChooseRunDirectory(const RunDirectoryFacts& facts);

// Whether the run may keep its files in the program's folder: this user can write it, and it is not the
// folder the package installs the program into (root can write there, but it belongs to the package).
bool ProgramFolderWritable(const std::string& programFolder);

// The folder that holds the program file, without a trailing "/"; "." when it cannot be found.
std::string ProgramFolder();

// The run directory for this process, the folder created (with missing parents, each 0700) when it is the
// user's data folder or a chosen one. A folder that cannot be made is no failure here: the start sequence
// goes on without it, as it does with a read-only one.
std::string RunDirectory(const std::string& chosen = {});

struct CommandLine {
  enum class Action {
    Run,           // open the window
    PrintVersion,  // print `text` on standard output and end with 0, before any window or display is touched
    PrintUsage,    // --help: the same, with the usage text
    Refuse,        // a malformed option of ours: print `text` on standard error and end with 2
  };
  Action action = Action::Run;
  std::string runDirectory;  // the value of --run-dir, empty when not given
  std::string text;
};

// Reads --version, --help, --run-dir DIR and --run-dir=DIR; every other argument is left to Qt.
CommandLine ParseCommandLine(int argc, const char* const* argv);

// For an action other than Run: prints the text where it belongs and returns the exit code.
int FinishWithoutWindow(const CommandLine& commandLine);

}  // namespace tessaloy
