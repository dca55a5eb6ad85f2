#include "rundir/start_up.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>

#include "testing/test_names.hpp"

namespace tessaloy {
namespace {

// Large and varied enough to take several inflate rounds.
std::string EnginePayload() {
  std::string payload;
  for (unsigned i = 0; i < 300000; ++i) payload += static_cast<char>((i * 7919u) % 251u);
  return payload;
}

class StartSequence : public ::testing::Test {
 protected:
  ScratchDir run;
  ScratchDir scratch;
  const std::string payload = EnginePayload();
  const std::string archive = MakeZip({{"node.dll", payload}}, scratch / "engine.zip");
};

TEST_F(StartSequence, FreshRunDirectoryGetsFoldersAndEngine) {
  RunStartSequence(RunPathsOf(run.path()), archive);
  EXPECT_EQ(testing::Mode(run / "config"), 0700u);
  EXPECT_TRUE(std::filesystem::is_directory(run / "config/tmp"));
  EXPECT_EQ(FileBytes(run / "node.dll"), payload);
  EXPECT_FALSE(Exists(run / "data"));
  EXPECT_FALSE(Exists(run / "node.dll.part"));
}

// Each case prepares the run directory, runs one start and checks what it left.
struct Case {
  const char* name;
  std::function<void(const ScratchDir&)> before;
  std::function<void(const ScratchDir&, const std::string& payload)> after;
};

TEST_F(StartSequence, Cases) {
  const Case cases[] = {
      {"tmp from the last run is emptied",
       [](const ScratchDir& r) {
         std::filesystem::create_directories(r / "config/tmp/sub");
         WriteFile(r / "config/tmp/12345.html", "old page");
         WriteFile(r / "config/tmp/sub/x", "x");
       },
       [](const ScratchDir& r, const std::string&) {
         EXPECT_TRUE(std::filesystem::is_directory(r / "config/tmp"));
         EXPECT_TRUE(std::filesystem::is_empty(r / "config/tmp"));
       }},
      {"tmp that is a link: the link goes, its target stays",
       [](const ScratchDir& r) {
         std::filesystem::create_directories(r / "config");
         std::filesystem::create_directories(r / "elsewhere");
         WriteFile(r / "elsewhere/keep", "keep");
         std::filesystem::create_directory_symlink(r / "elsewhere", r / "config/tmp");
       },
       [](const ScratchDir& r, const std::string&) {
         EXPECT_EQ(FileBytes(r / "elsewhere/keep"), "keep");
         EXPECT_FALSE(std::filesystem::is_symlink(r / "config/tmp"));
         EXPECT_TRUE(std::filesystem::is_empty(r / "config/tmp"));
       }},
      {"stale data is replaced and deleted when node.dll is missing",
       [](const ScratchDir& r) { WriteFile(r / "data", "half an archive"); },
       [](const ScratchDir& r, const std::string& payload) {
         EXPECT_FALSE(Exists(r / "data"));
         EXPECT_EQ(FileBytes(r / "node.dll"), payload);
       }},
      {"stale data stays untouched when the archive's node.dll is in place",
       [this](const ScratchDir& r) {
         RunStartSequence(RunPathsOf(r.path()), archive);
         WriteFile(r / "data", "left behind");
       },
       [](const ScratchDir& r, const std::string& payload) {
         EXPECT_EQ(FileBytes(r / "data"), "left behind");
         EXPECT_EQ(FileBytes(r / "node.dll"), payload);
       }},
      // Not the archive's engine (an older build's, or a broken copy): unpacked again.
      {"an empty node.dll is replaced",
       [](const ScratchDir& r) { WriteFile(r / "node.dll", ""); },
       [](const ScratchDir& r, const std::string& payload) { EXPECT_EQ(FileBytes(r / "node.dll"), payload); }},
      {"a damaged node.dll is replaced",
       [](const ScratchDir& r) { WriteFile(r / "node.dll", "MZ\x90garbage"); },
       [](const ScratchDir& r, const std::string& payload) { EXPECT_EQ(FileBytes(r / "node.dll"), payload); }},
      {"an existing config folder keeps its Config.ini",
       [](const ScratchDir& r) {
         std::filesystem::create_directories(r / "config");
         WriteFile(r / "config/Config.ini", "[Login]\r\nLoginName=a\r\n");
       },
       [](const ScratchDir& r, const std::string&) {
         EXPECT_EQ(FileBytes(r / "config/Config.ini"), "[Login]\r\nLoginName=a\r\n");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir fresh;
    c.before(fresh);
    RunStartSequence(RunPathsOf(fresh.path()), archive);
    c.after(fresh, payload);
  }
}

// A config that is no folder of this user's is refused before anything is touched: a link to another
// folder would otherwise have that folder's tmp emptied at every start.
TEST_F(StartSequence, ConfigThatIsNotThisUsersOwnFolderIsRefusedUntouched) {
  struct Refusal {
    const char* name;
    std::function<void(const ScratchDir&)> plant;
  };
  std::vector<Refusal> refusals = {
      {"a link to a folder",
       [](const ScratchDir& r) {
         std::filesystem::create_directories(r / "elsewhere/tmp");
         WriteFile(r / "elsewhere/tmp/keep", "keep");
         std::filesystem::create_directory_symlink(r / "elsewhere", r / "config");
       }},
      {"a file", [](const ScratchDir& r) { WriteFile(r / "config", "not a folder"); }},
      {"a dangling link", [](const ScratchDir& r) { std::filesystem::create_symlink(r / "nowhere", r / "config"); }},
  };
  if (::geteuid() == 0) {  // only root can hand a folder to another user
    refusals.push_back({"another user's folder", [](const ScratchDir& r) {
                          std::filesystem::create_directories(r / "config/tmp");
                          WriteFile(r / "config/tmp/keep", "keep");
                          ASSERT_EQ(::chown((r / "config").c_str(), 65534, 65534), 0);
                        }});
  }
  for (const Refusal& c : refusals) {
    SCOPED_TRACE(c.name);
    ScratchDir fresh;
    c.plant(fresh);
    const StartSequenceResult start = RunStartSequence(RunPathsOf(fresh.path()), archive);
    EXPECT_EQ(start.outcome, StartSequenceResult::Outcome::ConfigRefused);
    EXPECT_NE(start.message.find(fresh / "config"), std::string::npos) << start.message;
    EXPECT_FALSE(start.lock.Held());
    EXPECT_FALSE(Exists(fresh / "node.dll"));
    if (Exists(fresh / "elsewhere")) EXPECT_EQ(FileBytes(fresh / "elsewhere/tmp/keep"), "keep");
    if (std::string(c.name) == "another user's folder") EXPECT_EQ(FileBytes(fresh / "config/tmp/keep"), "keep");
  }
}

// Links planted in the run folder are removed, never written or emptied through.
TEST_F(StartSequence, PlantedLinksAreNeverFollowed) {
  WriteFile(run / "victim", "victim");
  WriteFile(run / "victim2", "victim2");
  std::filesystem::create_directories(run / "outside/inner");
  WriteFile(run / "outside/inner/keep", "keep");
  std::filesystem::create_directories(run / "config/tmp/sub");
  std::filesystem::create_directory_symlink(run / "outside", run / "config/tmp/folder-link");
  std::filesystem::create_symlink(run / "victim", run / "config/tmp/sub/file-link");
  std::filesystem::create_symlink(run / "victim", run / "node.dll.part");
  std::filesystem::create_symlink(run / "victim2", run / "data");

  const StartSequenceResult start = RunStartSequence(RunPathsOf(run.path()), archive);
  EXPECT_EQ(start.outcome, StartSequenceResult::Outcome::Ready);
  EXPECT_EQ(FileBytes(run / "victim"), "victim");
  EXPECT_EQ(FileBytes(run / "victim2"), "victim2");
  EXPECT_EQ(FileBytes(run / "outside/inner/keep"), "keep");
  EXPECT_TRUE(std::filesystem::is_empty(run / "config/tmp"));
  EXPECT_FALSE(std::filesystem::is_symlink(run / "node.dll"));
  EXPECT_EQ(FileBytes(run / "node.dll"), payload);
  EXPECT_FALSE(Exists(run / "node.dll.part"));
  EXPECT_FALSE(Exists(run / "data"));
}

// An engine from another build (an upgrade, a rebuild of make demo) is replaced by the program's own; the
// program's own is left as it is.
TEST_F(StartSequence, EngineOfAnotherBuildIsUnpackedAgainAndTheOwnOneStays) {
  const std::string older = MakeZip({{"node.dll", payload.substr(0, payload.size() / 2)}}, scratch / "older.zip");
  RunStartSequence(RunPathsOf(run.path()), older);
  ASSERT_EQ(FileBytes(run / "node.dll"), payload.substr(0, payload.size() / 2));
  RunStartSequence(RunPathsOf(run.path()), archive);
  EXPECT_EQ(FileBytes(run / "node.dll"), payload);

  struct stat before{};
  ASSERT_EQ(::stat((run / "node.dll").c_str(), &before), 0);
  RunStartSequence(RunPathsOf(run.path()), archive);
  struct stat after{};
  ASSERT_EQ(::stat((run / "node.dll").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);  // not written again
}

// One run per run folder: a second start stops before it touches the first one's files.
TEST_F(StartSequence, SecondStartOnAHeldFolderStopsUntouched) {
  StartSequenceResult first = RunStartSequence(RunPathsOf(run.path()), archive);
  ASSERT_EQ(first.outcome, StartSequenceResult::Outcome::Ready);
  ASSERT_TRUE(first.lock.Held());
  WriteFile(run / "config/tmp/12345.html", "the first run's saved answer");

  const StartSequenceResult second = RunStartSequence(RunPathsOf(run.path()), archive);
  EXPECT_EQ(second.outcome, StartSequenceResult::Outcome::AlreadyRunning);
  EXPECT_EQ(second.message, "程序已在运行");
  EXPECT_EQ(FileBytes(run / "config/tmp/12345.html"), "the first run's saved answer");

  first = {};  // the first run ends
  EXPECT_EQ(RunStartSequence(RunPathsOf(run.path()), archive).outcome, StartSequenceResult::Outcome::Ready);
  EXPECT_FALSE(Exists(run / "config/tmp/12345.html"));
}

// A run that dies without cleaning up (a crash, kill -9) leaves no lock behind.
TEST_F(StartSequence, LockOfARunThatDiedIsGone) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const StartSequenceResult held = RunStartSequence(RunPathsOf(run.path()), archive);
    const char state = held.lock.Held() ? 'y' : 'n';
    (void)::write(ready[1], &state, 1);
    for (;;) ::pause();
  }
  char state = 0;
  ASSERT_EQ(::read(ready[0], &state, 1), 1);
  ASSERT_EQ(state, 'y');
  EXPECT_EQ(RunStartSequence(RunPathsOf(run.path()), archive).outcome, StartSequenceResult::Outcome::AlreadyRunning);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  EXPECT_EQ(RunStartSequence(RunPathsOf(run.path()), archive).outcome, StartSequenceResult::Outcome::Ready);
}

TEST_F(StartSequence, DeletedEngineIsUnpackedAgainOnTheNextStart) {
  RunStartSequence(RunPathsOf(run.path()), archive);
  ASSERT_EQ(FileBytes(run / "node.dll"), payload);
  std::filesystem::remove(run / "node.dll");
  RunStartSequence(RunPathsOf(run.path()), archive);
  EXPECT_EQ(FileBytes(run / "node.dll"), payload);
  EXPECT_FALSE(Exists(run / "data"));
}

TEST_F(StartSequence, UnusableArchivesLeaveNoEngineAndNoLeftovers) {
  std::string truncated = archive.substr(0, archive.size() / 2);
  std::string corrupted = archive;
  corrupted[corrupted.size() / 2] ^= 0x55;  // inside the deflated data: the checksum no longer matches
  const std::pair<const char*, std::string> archives[] = {
      {"empty (no engine in the build)", ""},
      {"garbage", "this is not a zip archive"},
      {"truncated", truncated},
      {"corrupted", corrupted},
  };
  for (const auto& [name, bytes] : archives) {
    SCOPED_TRACE(name);
    ScratchDir fresh;
    RunStartSequence(RunPathsOf(fresh.path()), bytes);
    EXPECT_FALSE(Exists(fresh / "node.dll"));
    EXPECT_FALSE(Exists(fresh / "node.dll.part"));
    EXPECT_FALSE(Exists(fresh / "data"));
    EXPECT_TRUE(std::filesystem::is_directory(fresh / "config/tmp"));
  }
}

TEST_F(StartSequence, EntriesWithAFolderPartAreNotWritten) {
  const std::string hostile =
      MakeZip({{"../escaped", "x"}, {"sub/inner", "y"}, {"node.dll", payload}}, scratch / "hostile.zip");
  ScratchDir parent;
  const std::string runDir = parent / "run";
  std::filesystem::create_directories(runDir);
  RunStartSequence(RunPathsOf(runDir), hostile);
  EXPECT_FALSE(Exists(parent / "escaped"));
  EXPECT_FALSE(Exists(runDir + "/sub"));
  EXPECT_EQ(FileBytes(runDir + "/node.dll"), payload);
}

TEST_F(StartSequence, RunDirectoryThatCannotBeWrittenIsNoFailure) {
  // A path below a plain file can hold nothing, for any user.
  WriteFile(run / "file", "x");
  RunStartSequence(RunPathsOf(run / "file/run"), archive);
  EXPECT_EQ(FileBytes(run / "file"), "x");

  if (::geteuid() != 0) {  // permissions do not stop root
    ScratchDir readOnly;
    ::chmod(readOnly.path().c_str(), 0555);
    RunStartSequence(RunPathsOf(readOnly.path()), archive);
    EXPECT_FALSE(Exists(readOnly / "node.dll"));
  }
}

TEST(EngineArchive, TheBuildsArchiveHoldsTheEngineModule) {
  const char* build = std::getenv("TESSALOY_BUILD_DIR");
  ASSERT_NE(build, nullptr);
  const std::string engine = std::string(build) + "/engine/node.dll";
  if (!Exists(engine)) GTEST_SKIP() << "this build has no engine module";
  ScratchDir run;
  RunStartSequence(RunPathsOf(run.path()), FileBytes(std::string(build) + "/engine/node.zip"));
  EXPECT_TRUE(FileBytes(run / "node.dll") == FileBytes(engine));
}

TEST(ProgramFolder, IsTheFolderOfTheProgramFile) {
  const std::string folder = ProgramFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_NE(folder.back(), '/');
  EXPECT_TRUE(Exists(folder + "/rundir_start_up_test"));
}

}  // namespace
}  // namespace tessaloy
