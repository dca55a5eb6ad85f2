#include "rundir/start_up.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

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
  RunStartSequence(run.path(), archive);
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
      {"stale data stays untouched when node.dll exists",
       [](const ScratchDir& r) {
         WriteFile(r / "data", "left behind");
         WriteFile(r / "node.dll", "engine");
       },
       [](const ScratchDir& r, const std::string&) {
         EXPECT_EQ(FileBytes(r / "data"), "left behind");
         EXPECT_EQ(FileBytes(r / "node.dll"), "engine");
       }},
      {"an empty node.dll is left alone",
       [](const ScratchDir& r) { WriteFile(r / "node.dll", ""); },
       [](const ScratchDir& r, const std::string&) {
         EXPECT_TRUE(Exists(r / "node.dll"));
         EXPECT_EQ(FileBytes(r / "node.dll"), "");
       }},
      {"a damaged node.dll is left alone",
       [](const ScratchDir& r) { WriteFile(r / "node.dll", "MZ\x90garbage"); },
       [](const ScratchDir& r, const std::string&) { EXPECT_EQ(FileBytes(r / "node.dll"), "MZ\x90garbage"); }},
      {"an existing config folder keeps its Config.ini",
       [](const ScratchDir& r) {
         std::filesystem::create_directories(r / "config");
         WriteFile(r / "config/Config.ini", "[Login]\r\nLoginName=a\r\n");
       },
       [](const ScratchDir& r, const std::string&) {
         EXPECT_EQ(FileBytes(r / "config/Config.ini"), "[Login]\r\nLoginName=a\r\n");
       }},
      {"a config path that is a file: the file stays and the engine still arrives",
       [](const ScratchDir& r) { WriteFile(r / "config", "not a folder"); },
       [](const ScratchDir& r, const std::string& payload) {
         EXPECT_EQ(FileBytes(r / "config"), "not a folder");
         EXPECT_EQ(FileBytes(r / "node.dll"), payload);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir fresh;
    c.before(fresh);
    RunStartSequence(fresh.path(), archive);
    c.after(fresh, payload);
  }
}

TEST_F(StartSequence, DeletedEngineIsUnpackedAgainOnTheNextStart) {
  RunStartSequence(run.path(), archive);
  ASSERT_EQ(FileBytes(run / "node.dll"), payload);
  std::filesystem::remove(run / "node.dll");
  RunStartSequence(run.path(), archive);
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
    RunStartSequence(fresh.path(), bytes);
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
  RunStartSequence(runDir, hostile);
  EXPECT_FALSE(Exists(parent / "escaped"));
  EXPECT_FALSE(Exists(runDir + "/sub"));
  EXPECT_EQ(FileBytes(runDir + "/node.dll"), payload);
}

TEST_F(StartSequence, RunDirectoryThatCannotBeWrittenIsNoFailure) {
  // A path below a plain file can hold nothing, for any user.
  WriteFile(run / "file", "x");
  RunStartSequence(run / "file/run", archive);
  EXPECT_EQ(FileBytes(run / "file"), "x");

  if (::geteuid() != 0) {  // permissions do not stop root
    ScratchDir readOnly;
    ::chmod(readOnly.path().c_str(), 0555);
    RunStartSequence(readOnly.path(), archive);
    EXPECT_FALSE(Exists(readOnly / "node.dll"));
  }
}

TEST(EngineArchive, TheBuildsArchiveHoldsTheEngineModule) {
  const char* build = std::getenv("TESSALOY_BUILD_DIR");
  ASSERT_NE(build, nullptr);
  const std::string engine = std::string(build) + "/engine/node.dll";
  if (!Exists(engine)) GTEST_SKIP() << "this build has no engine module";
  ScratchDir run;
  RunStartSequence(run.path(), FileBytes(std::string(build) + "/engine/node.zip"));
  EXPECT_TRUE(FileBytes(run / "node.dll") == FileBytes(engine));
}

TEST(ProgramFolder, IsTheFolderOfTheProgramFile) {
  const std::string folder = ProgramFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_NE(folder.back(), '/');
  EXPECT_TRUE(Exists(folder + "/app_start_up_test"));
}

}  // namespace
}  // namespace tessaloy
