#pragma once
// Where a run keeps its files (settings, cookie/, config/tmp/, node.dll), and the few command-line options.
#include <string>

namespace tessaloy {

// The files and folders of a run directory, each named here once; the parts of the program are handed the
// paths they use.
// Names of the layout that the start sequence uses inside folders it opened itself.
inline constexpr char kEngineName[] = "node.dll";  // in the run directory; the engine archive's one entry
inline constexpr char kSavedAnswersName[] = "tmp";  // in the config folder
inline constexpr char kRunLockName[] = "lock";      // in the config folder

struct RunPaths {
  std::string folder;         // the run directory itself
  std::string configFolder;   // "config"
  std::string savedAnswers;   // "config/tmp": the consign answers, emptied at every start
  std::string runLock;        // "config/lock": held by the one run on this folder
  std::string engineFile;     // "node.dll", the engine module
  std::string engineArchive;  // "data": the engine archive while start-up unpacks it
  std::string shopFile;       // "Config.ini": the shop session
  std::string shopListFile;   // "config/shops.ini": every signed-in shop
  std::string loginFile;      // "config/Config.ini": the remembered member login
  std::string siteFile;       // "config/site.ini": the site settings
  std::string ledger;         // "config/ledger.sqlite": the purchase ledger
  std::string receivers;      // "config/receivers.txt": the receiver box's lines, kept for the next start
  std::string cookieFolder;   // "cookie/": the member-centre view's cookies and storage
};

RunPaths RunPathsOf(const std::string& runDirectory);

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
