#include "support/ini_file.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>

#include "testing/test_names.hpp"

namespace tessaloy {
namespace {

class IniFile : public ::testing::Test {
 protected:
  ScratchDir dir;
  std::string file = dir / "Config.ini";

  std::size_t FilesInDir() const {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++count;
    return count;
  }
};

TEST_F(IniFile, MissingFileSectionOrKeyReadsEmpty) {
  EXPECT_EQ(ReadIniValue(file, "Login", "LoginName"), "");
  WriteFile(file, "[Login]\r\nLoginName=zhang\r\n[Other]\r\nX=1\r\n");
  EXPECT_EQ(ReadIniValue(file, "Login", "LoginName"), "zhang");
  EXPECT_EQ(ReadIniValue(file, "Login", "UserPass"), "");
  EXPECT_EQ(ReadIniValue(file, "Nowhere", "LoginName"), "");
  EXPECT_EQ(ReadIniValue(file, "Other", "LoginName"), "");
}

TEST_F(IniFile, WriteCreatesOwnerOnlyFileAndReplacesValuesKeepingTheRest) {
  ASSERT_TRUE(WriteIniValue(file, "Login", "LoginName", "first"));
  EXPECT_EQ(testing::Mode(file), 0600u);
  ASSERT_TRUE(WriteIniValue(file, "Login", "RememberPassword", "1"));
  ASSERT_TRUE(WriteIniValue(file, "店铺", "cookie", "ABC"));
  ASSERT_TRUE(WriteIniValue(file, "Login", "LoginName", "second"));
  EXPECT_EQ(ReadIniValue(file, "Login", "LoginName"), "second");
  EXPECT_EQ(ReadIniValue(file, "Login", "RememberPassword"), "1");
  EXPECT_EQ(ReadIniValue(file, "店铺", "cookie"), "ABC");
  EXPECT_NE(FileBytes(file).find("LoginName=second"), std::string::npos);
  EXPECT_EQ(FilesInDir(), 1u);  // no temporary file left behind
}

TEST_F(IniFile, NamesAndValuesAreCodePage936OnDisk) {
  ASSERT_TRUE(WriteIniValue(file, "店铺", "店铺", "张三"));
  const std::string bytes = FileBytes(file);
  EXPECT_NE(bytes.find("[\xB5\xEA\xC6\xCC]"), std::string::npos);
  EXPECT_NE(bytes.find("\xB5\xEA\xC6\xCC=\xD5\xC5\xC8\xFD"), std::string::npos);
  EXPECT_EQ(ReadIniValue(file, "店铺", "店铺"), "张三");

  // Our own UTF-8 files stay UTF-8.
  const std::string site = dir / "site.ini";
  ASSERT_TRUE(WriteIniValue(site, "Site", "Name", "礼品云仓", IniEncoding::Utf8));
  EXPECT_NE(FileBytes(site).find("Name=礼品云仓"), std::string::npos);
  EXPECT_EQ(ReadIniValue(site, "Site", "Name", IniEncoding::Utf8), "礼品云仓");
  // A hand-edited UTF-8 file with broken bytes still reads as UTF-8.
  WriteFile(site, "[Site]\nName=ok\xCF\xFF\n");
  EXPECT_EQ(ReadIniValue(site, "Site", "Name", IniEncoding::Utf8), "ok??");
}

TEST_F(IniFile, LongValuesAreCutOnReading) {
  for (const std::size_t length : {kIniValueLimit - 1, kIniValueLimit, kIniValueLimit + 1, kIniValueLimit * 3}) {
    SCOPED_TRACE(length);
    const std::string value(length, 'A');
    ASSERT_TRUE(WriteIniValue(file, "S", "k", value));
    EXPECT_EQ(ReadIniValue(file, "S", "k"), value.substr(0, kIniValueLimit));
  }
}

// Reading trims a value and takes a pair of quotes off it, so writing must keep what would be lost.
TEST_F(IniFile, ValuesComeBackAsWrittenAtTheirEnds) {
  const std::string values[] = {" demo", "demo  ", " 张三 ", " ", "\t x", "\"x\"", "\" x \"", "\"\"", "\"",
                                "\"half", "a \"b\" c", "x=\"y\""};
  for (const std::string& value : values) {
    SCOPED_TRACE("[" + value + "]");
    ASSERT_TRUE(WriteIniValue(file, "Login", "LoginName", value));
    EXPECT_EQ(ReadIniValue(file, "Login", "LoginName"), value);
    // Writing another key rewrites the file: this one must survive that too.
    ASSERT_TRUE(WriteIniValue(file, "Login", "RememberPassword", "1"));
    EXPECT_EQ(ReadIniValue(file, "Login", "LoginName"), value);
  }
  // Written by hand: spaces around a value go, and so do quotes around it.
  WriteFile(file, "[Login]\r\nLoginName =  demo  \r\nUserPass=\" kept \"\r\n");
  EXPECT_EQ(ReadIniValue(file, "Login", "LoginName"), "demo");
  EXPECT_EQ(ReadIniValue(file, "Login", "UserPass"), " kept ");
}

TEST_F(IniFile, AValueIsOneLineSoItCannotAddKeys) {
  ASSERT_TRUE(WriteIniValue(file, "Login", "LoginName", "name\r\n[Login]\r\nUserPass=forged"));
  EXPECT_EQ(ReadIniValue(file, "Login", "LoginName"), "name");
  EXPECT_EQ(ReadIniValue(file, "Login", "UserPass"), "");
}

TEST_F(IniFile, GarbageAndUnreadableFilesReadEmptyAndAreNotOverwritten) {
  std::string garbage;
  for (int i = 0; i < 4096; ++i) garbage += static_cast<char>((i * 131) & 0xFF);
  WriteFile(file, garbage);
  EXPECT_EQ(ReadIniValue(file, "Login", "LoginName"), "");
  EXPECT_TRUE(WriteIniValue(file, "Login", "LoginName", "x"));  // readable bytes: rewritten with the key
  EXPECT_EQ(ReadIniValue(file, "Login", "LoginName"), "x");

  // A folder where the file should be.
  const std::string folder = dir / "folder.ini";
  std::filesystem::create_directories(folder + "/inner");
  EXPECT_EQ(ReadIniValue(folder, "Login", "LoginName"), "");
  EXPECT_FALSE(WriteIniValue(folder, "Login", "LoginName", "x"));
  EXPECT_TRUE(std::filesystem::is_directory(folder + "/inner"));

  // A folder that does not exist (the config folder could not be made).
  EXPECT_FALSE(WriteIniValue(dir / "missing/Config.ini", "Login", "LoginName", "x"));
}

TEST_F(IniFile, AFailedWriteLeavesTheOldFileIntact) {
  ASSERT_TRUE(WriteIniValue(file, "店铺", "cookie", "OLD"));
  const std::string before = FileBytes(file);

  // The file-size limit makes the write of the new content fail part way.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool written = WriteIniValue(file, "店铺", "cookie", std::string(9000, 'N'));
  ::setrlimit(RLIMIT_FSIZE, &saved);

  EXPECT_FALSE(written);
  EXPECT_EQ(FileBytes(file), before);
  EXPECT_EQ(FilesInDir(), 1u);
}

}  // namespace
}  // namespace tessaloy
