#include "rundir/run_directory.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/test_files.hpp"
#include "build_config.hpp"

namespace tessaloy {
namespace {

using Source = RunDirectoryChoice::Source;
using testing::ScratchDir;

TEST(RunPathsOf, NamesEachFileAndFolderOfTheRunDirectory) {
  EXPECT_EQ(RunPathsOf("/r").shopFile, "/r/Config.ini");
  EXPECT_EQ(RunPathsOf("/r").loginFile, "/r/config/Config.ini");
  EXPECT_EQ(RunPathsOf("/r").siteFile, "/r/config/site.ini");
  const RunPaths run = RunPathsOf("/r");
  EXPECT_EQ(run.folder, "/r");
  EXPECT_EQ(run.configFolder, "/r/config");
  EXPECT_EQ(run.savedAnswers, "/r/config/tmp");
  EXPECT_EQ(run.engineFile, "/r/node.dll");
  EXPECT_EQ(run.engineArchive, "/r/data");
  EXPECT_EQ(run.ledger, "/r/config/ledger.sqlite");
  EXPECT_EQ(run.receivers, "/r/config/receivers.txt");
  EXPECT_EQ(run.cookieFolder, "/r/cookie/");
}

TEST(ChooseRunDirectory, FollowsTheRuleForEachCase) {
  const std::string cwd = std::filesystem::current_path().string();
  struct Case {
    const char* what;
    RunDirectoryFacts facts;
    Source source;
    std::string path;
  };
  const std::vector<Case> cases = {
      {"writable program folder stays the run directory",
       {"/opt/t", true, "/x/data", "/home/u", ""}, Source::ProgramFolder, "/opt/t"},
      {"read-only folder, XDG set", {"/usr/bin", false, "/x/data", "/home/u", ""}, Source::DataHome,
       "/x/data/tessaloy"},
      {"read-only folder, XDG with trailing slashes", {"/usr/bin", false, "/x/data//", "/home/u", ""},
       Source::DataHome, "/x/data/tessaloy"},
      {"read-only folder, XDG unset", {"/usr/bin", false, "", "/home/u", ""}, Source::HomeData,
       "/home/u/.local/share/tessaloy"},
      {"read-only folder, XDG relative counts as unset", {"/usr/bin", false, "data", "/home/u/", ""},
       Source::HomeData, "/home/u/.local/share/tessaloy"},
      {"home is the root folder", {"/usr/bin", false, "", "/", ""}, Source::HomeData, "/.local/share/tessaloy"},
      {"no home known: the program folder after all", {"/usr/bin", false, "", "", ""}, Source::ProgramFolder,
       "/usr/bin"},
      {"override beats a writable folder", {"/opt/t", true, "/x/data", "/home/u", "/srv/shop/"}, Source::Chosen,
       "/srv/shop"},
      {"override beats the data folder", {"/usr/bin", false, "/x/data", "/home/u", "/srv/shop"}, Source::Chosen,
       "/srv/shop"},
      {"relative override is taken from the current folder", {"/usr/bin", false, "", "/home/u", "shop/./a"},
       Source::Chosen, cwd + "/shop/a"},
  };
  for (const Case& c : cases) {
    const RunDirectoryChoice choice = ChooseRunDirectory(c.facts);
    EXPECT_EQ(choice.source, c.source) << c.what;
    EXPECT_EQ(choice.path, c.path) << c.what;
  }
}

TEST(ProgramFolderWritable, NeedsWriteAccessAndIsNeverTheSystemsFolder) {
  ScratchDir folder;
  EXPECT_TRUE(ProgramFolderWritable(folder.path()));
  EXPECT_FALSE(ProgramFolderWritable(folder / "missing"));
  // Root can write these, but the run's files never belong beside an installed program.
  EXPECT_FALSE(ProgramFolderWritable("/usr/bin"));
  EXPECT_FALSE(ProgramFolderWritable("/usr/local/bin/"));
  if (::geteuid() != 0) {  // permissions do not stop root
    ::chmod(folder.path().c_str(), 0555);
    EXPECT_FALSE(ProgramFolderWritable(folder.path()));
  }
}

TEST(RunDirectory, ChosenFolderIsMadeWithItsParentsOwnerOnly) {
  ScratchDir scratch;
  const std::string chosen = scratch / "a/b";
  EXPECT_EQ(RunDirectory(chosen + "/"), chosen);
  for (const std::string& folder : {scratch / "a", chosen}) {
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0) << folder;
    EXPECT_TRUE(S_ISDIR(info.st_mode)) << folder;
    EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
  }
  // An existing folder keeps its mode.
  ::chmod(chosen.c_str(), 0750);
  RunDirectory(chosen);
  struct stat info {};
  ASSERT_EQ(::stat(chosen.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0750u);
}

TEST(RunDirectory, WithoutOverrideTheWritableBuildFolderIsKept) {
  const std::string folder = RunDirectory();
  EXPECT_EQ(folder, ProgramFolder());
}

CommandLine Parse(std::vector<const char*> args) {
  args.insert(args.begin(), "tessaloy");
  return ParseCommandLine(static_cast<int>(args.size()), args.data());
}

TEST(ParseCommandLine, ReadsOurOptionsAndLeavesTheRestToQt) {
  using Action = CommandLine::Action;
  struct Case {
    std::vector<const char*> args;
    Action action;
    std::string runDirectory;
  };
  const std::vector<Case> cases = {
      {{}, Action::Run, ""},
      {{"--run-dir", "/srv/shop"}, Action::Run, "/srv/shop"},
      {{"--run-dir=/srv/shop"}, Action::Run, "/srv/shop"},
      {{"-platform", "offscreen", "--run-dir", "/a", "--run-dir", "/b"}, Action::Run, "/b"},
      {{"--run-directory", "/a"}, Action::Run, ""},
      {{"--run-dir"}, Action::Refuse, ""},
      {{"--run-dir="}, Action::Refuse, ""},
      {{"--run-dir", ""}, Action::Refuse, ""},
      {{"--run-dir", "/a", "--version"}, Action::PrintVersion, ""},
      {{"--help"}, Action::PrintUsage, ""},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const char* arg : c.args) line += std::string(arg) + " ";
    const CommandLine parsed = Parse(c.args);
    EXPECT_EQ(parsed.action, c.action) << line;
    EXPECT_EQ(parsed.runDirectory, c.runDirectory) << line;
  }
}

TEST(ParseCommandLine, VersionAndRefusalPrintWhereTheyBelong) {
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(FinishWithoutWindow(Parse({"--version"})), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), std::string("Tessaloy ") + build::kVersion + "\n");

  ::testing::internal::CaptureStderr();
  EXPECT_EQ(FinishWithoutWindow(Parse({"--run-dir"})), 2);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "tessaloy: --run-dir needs a folder\n");
}

}  // namespace
}  // namespace tessaloy
