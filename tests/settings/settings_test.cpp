#include "settings/settings.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <filesystem>

#include "build_config.hpp"
#include "rundir/run_directory.hpp"
#include "settings/site_settings.hpp"
#include "support/event_pump.hpp"
#include "support/ini_file.hpp"
#include "testing/test_names.hpp"

namespace tessaloy {
namespace {

// MD5("abc") = 900150983cd24fb0d6963f7d28e17f72: characters 3 to 11, upper case.
constexpr char kAbcCheck[] = "0150983CD";

std::string Hex(unsigned char byte) {
  char text[3];
  std::snprintf(text, sizeof text, "%02X", byte);
  return text;
}

TEST(Scramble, EmptyTextIsTheCheckPartAlone) {
  EXPECT_EQ(Scramble("", "abc"), kAbcCheck);
  EXPECT_EQ(Unscramble(kAbcCheck, "abc"), "");
  const std::string own = Scramble("", ScrambleKey());
  ASSERT_EQ(own.size(), 9u);
  EXPECT_EQ(own.find_first_not_of("0123456789ABCDEF"), std::string::npos);
}

TEST(Scramble, HexPartIsTheMaskedCodePage936Bytes) {
  const unsigned char mask = build::kScrambleMask;
  EXPECT_EQ(Scramble("A", "abc"), Hex('A' ^ mask) + kAbcCheck);
  // "中" is D6 D0 in code page 936.
  EXPECT_EQ(Scramble("中", "abc"), Hex(0xD6 ^ mask) + Hex(0xD0 ^ mask) + kAbcCheck);
}

TEST(Scramble, RoundTripsByteForByte) {
  const std::string texts[] = {"a", "demo1234", "中文测试 ＡＢＣ　全角", "t=1; _tb_token_=ab%3D; cna=x/y+z", std::string(6000, 'c')};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 40));
    EXPECT_EQ(Unscramble(Scramble(text, ScrambleKey()), ScrambleKey()), text);
  }
}

TEST(Unscramble, StoredForms) {
  const unsigned char mask = build::kScrambleMask;
  const std::string ab = Hex('a' ^ mask) + Hex('b' ^ mask);
  std::string lowered = ab;
  for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string lowerCheck = kAbcCheck;
  for (char& c : lowerCheck) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  struct Case {
    const char* name;
    std::string stored;
    std::string key;
    std::string plain;
  };
  const Case cases[] = {
      {"upper-case digits", ab + kAbcCheck, "abc", "ab"},
      {"lower-case digits in the hex part", lowered + kAbcCheck, "abc", "ab"},
      {"check part in lower case", ab + lowerCheck, "abc", ""},
      {"another key", ab + kAbcCheck, "abd", ""},
      {"shorter than the check part", "0150983", "abc", ""},
      {"cut short", (ab + kAbcCheck).substr(0, ab.size() + 8), "abc", ""},
      {"empty", "", "abc", ""},
      {"non-hex characters are skipped", std::string("G5") + kAbcCheck, "abc",
       std::string(1, static_cast<char>(0x05 ^ mask))},
      {"a group without digits is 0", std::string("ZZ") + Hex('a' ^ mask) + kAbcCheck, "abc",
       std::string(1, static_cast<char>(mask)) + "a"},
      // The stored text's code page 936 bytes are grouped: "中" is the two bytes of one group without digits.
      {"a double-byte character is one group", "中" + Hex('a' ^ mask) + kAbcCheck, "abc",
       std::string(1, static_cast<char>(mask)) + "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Unscramble(c.stored, c.key), c.plain);
  }
}

TEST(Unscramble, OddLengthHexPartEndsWithAOneDigitGroup) {
  const unsigned char mask = build::kScrambleMask;
  // "7" as the last group stands for the byte 0x07.
  const std::string stored = Hex('a' ^ mask) + "7" + kAbcCheck;
  const std::string plain = Unscramble(stored, "abc");
  ASSERT_EQ(plain.size(), 2u);
  EXPECT_EQ(plain[0], 'a');
  EXPECT_EQ(static_cast<unsigned char>(plain[1]), 0x07 ^ mask);
}

TEST(Scramble, LetsEventsRunWhileWorking) {
  int letRun = 0, waiting = 0;
  SetEventPump([&](PumpMode mode) { ++(mode == PumpMode::LetEventsRun ? letRun : waiting); });
  const std::string stored = Scramble(std::string(100000, 'x'), ScrambleKey());
  const int afterScramble = letRun;
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // past the pump's throttle
  Unscramble(stored, ScrambleKey());
  SetEventPump({});
  EXPECT_GE(afterScramble, 1);
  EXPECT_GT(letRun, afterScramble);
  EXPECT_EQ(waiting, 0);
}

class Settings : public ::testing::Test {
 protected:
  ScratchDir run;
  void SetUp() override { std::filesystem::create_directories(run / "config"); }
  void Login(const std::string& lines) { WriteFile(RunPathsOf(run.path()).loginFile, "[Login]\r\n" + lines); }
};

TEST_F(Settings, OnlyAStoredZeroClearsRememberPassword) {
  EXPECT_TRUE(ReadRememberedLogin(RunPathsOf(run.path()).loginFile).rememberPassword);  // no file
  const std::pair<const char*, bool> values[] = {{"1", true}, {"", true}, {"yes", true}, {"00", true}, {"0", false}};
  for (const auto& [value, remembered] : values) {
    SCOPED_TRACE(value);
    Login(std::string("RememberPassword=") + value + "\r\n");
    EXPECT_EQ(ReadRememberedLogin(RunPathsOf(run.path()).loginFile).rememberPassword, remembered);
  }
}

TEST_F(Settings, RememberedLoginRoundTrip) {
  ASSERT_TRUE(WriteRememberedLogin(RunPathsOf(run.path()).loginFile, true, "张三", "密码pass"));
  RememberedLogin login = ReadRememberedLogin(RunPathsOf(run.path()).loginFile);
  EXPECT_TRUE(login.rememberPassword);
  EXPECT_EQ(login.loginName, "张三");
  EXPECT_EQ(login.password, "密码pass");
  const std::string file = RunPathsOf(run.path()).loginFile;
  EXPECT_EQ(ReadIniValue(file, "Login", "LoginName"), "张三");  // the name in plain text
  EXPECT_EQ(ReadIniValue(file, "Login", "UserPass"), Scramble("密码pass", ScrambleKey()));
  EXPECT_EQ(FileBytes(file).find("pass"), std::string::npos);

  ASSERT_TRUE(WriteRememberedLogin(RunPathsOf(run.path()).loginFile, false, "张三", "密码pass"));
  login = ReadRememberedLogin(RunPathsOf(run.path()).loginFile);
  EXPECT_FALSE(login.rememberPassword);
  EXPECT_EQ(login.loginName, "");
  EXPECT_EQ(login.password, "");
  EXPECT_EQ(ReadIniValue(file, "Login", "RememberPassword"), "0");
  EXPECT_EQ(ReadIniValue(file, "Login", "UserPass"), "");
}

TEST_F(Settings, RememberedNameKeepsItsSpaces) {
  ASSERT_TRUE(WriteRememberedLogin(RunPathsOf(run.path()).loginFile, true, "  demo ", " pw "));
  const RememberedLogin login = ReadRememberedLogin(RunPathsOf(run.path()).loginFile);
  EXPECT_EQ(login.loginName, "  demo ");
  EXPECT_EQ(login.password, " pw ");
}

TEST_F(Settings, ShopSessionRoundTripAndDamagedValues) {
  ASSERT_TRUE(WriteShopLogin(RunPathsOf(run.path()).shopFile, "lc=1; x=2", "小店"));
  ASSERT_TRUE(WriteTradeCookie(RunPathsOf(run.path()).shopFile, "tc=3"));
  StoredShop session = ReadStoredShop(RunPathsOf(run.path()).shopFile);
  EXPECT_EQ(session.logisticsCookie, "lc=1; x=2");
  EXPECT_EQ(session.tradeCookie, "tc=3");
  EXPECT_EQ(session.shopName, "小店");
  const std::string file = RunPathsOf(run.path()).shopFile;
  EXPECT_EQ(ReadIniValue(file, "店铺", "cookie1"), Scramble("tc=3", ScrambleKey()));

  // Written by hand or with another key: empty.
  WriteFile(file, "[\xB5\xEA\xC6\xCC]\r\ncookie=lc=1\r\ncookie1=" + Scramble("tc", "other-key-123") + "\r\n");
  session = ReadStoredShop(RunPathsOf(run.path()).shopFile);
  EXPECT_EQ(session.logisticsCookie, "");
  EXPECT_EQ(session.tradeCookie, "");
  EXPECT_EQ(session.shopName, "");
}

TEST_F(Settings, SeveralShopsKeepTheSelectedOneInTheShopFileAndEveryOneInTheList) {
  const RunPaths paths = RunPathsOf(run.path());
  const StoredShop a{"小店A", "la=1", "ta=1"}, b{"小店B", "lb=2", "tb=2"}, c{"小店C", "lc=3", "tc=3"};
  // An older run folder: one shop in the shop file, no list file. It opens with that shop alone, selected.
  ASSERT_TRUE(WriteShopLogin(paths.shopFile, a.logisticsCookie, a.shopName));
  ASSERT_TRUE(WriteTradeCookie(paths.shopFile, a.tradeCookie));
  EXPECT_EQ(ReadStoredShops(paths.shopFile, paths.shopListFile), std::vector<StoredShop>{a});

  ASSERT_TRUE(WriteStoredShops(paths.shopFile, paths.shopListFile, {a, b, c}));
  EXPECT_EQ(ReadStoredShops(paths.shopFile, paths.shopListFile), (std::vector<StoredShop>{a, b, c}));
  EXPECT_EQ(ReadStoredShop(paths.shopFile), a);  // today's keys, as an older program reads them
  EXPECT_EQ(std::filesystem::status(paths.shopListFile).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  const std::string list = FileBytes(paths.shopListFile);
  for (const char* plain : {"la=1", "tb=2", "lc=3"}) EXPECT_EQ(list.find(plain), std::string::npos) << plain;
  EXPECT_EQ(ReadIniValue(paths.shopListFile, "店铺2", "cookie"), Scramble("lb=2", ScrambleKey()));

  // B is selected; the change stops after its first write (the list file). The shop file still names A with
  // A's cookies, and B and C keep theirs.
  ASSERT_TRUE(WriteShopList(paths.shopListFile, {b, a, c}));
  EXPECT_EQ(ReadStoredShops(paths.shopFile, paths.shopListFile), (std::vector<StoredShop>{a, b, c}));
  // Both writes: B is selected, every shop kept.
  ASSERT_TRUE(WriteStoredShops(paths.shopFile, paths.shopListFile, {b, a, c}));
  EXPECT_EQ(ReadStoredShops(paths.shopFile, paths.shopListFile), (std::vector<StoredShop>{b, a, c}));

  // A list file that cannot be written: the shop file is not touched either.
  std::filesystem::remove(paths.shopListFile);
  std::filesystem::create_directory(paths.shopListFile);
  EXPECT_FALSE(WriteStoredShops(paths.shopFile, paths.shopListFile, {c, a}));
  EXPECT_EQ(ReadStoredShop(paths.shopFile), b);
  std::filesystem::remove(paths.shopListFile);

  // The last shop removed: nothing is left signed in.
  ASSERT_TRUE(WriteStoredShops(paths.shopFile, paths.shopListFile, {}));
  EXPECT_TRUE(ReadStoredShops(paths.shopFile, paths.shopListFile).empty());
}

TEST_F(Settings, CookieLongerThanTheReadLimitComesBackEmpty) {
  // 5,115 plain bytes scramble to 10,230 + 9 = 10,239 characters: the longest that is read whole.
  ASSERT_TRUE(WriteShopLogin(RunPathsOf(run.path()).shopFile, std::string(5115, 'k'), "s"));
  EXPECT_EQ(ReadStoredShop(RunPathsOf(run.path()).shopFile).logisticsCookie, std::string(5115, 'k'));
  ASSERT_TRUE(WriteShopLogin(RunPathsOf(run.path()).shopFile, std::string(5116, 'k'), "s"));
  EXPECT_EQ(ReadStoredShop(RunPathsOf(run.path()).shopFile).logisticsCookie, "");
  EXPECT_EQ(ReadStoredShop(RunPathsOf(run.path()).shopFile).shopName, "s");
}

TEST_F(Settings, SiteSettingsAndTheirDefaults) {
  SiteSettings site = ReadSiteSettings(RunPathsOf(run.path()).siteFile, run.path());
  EXPECT_EQ(site.host, build::kDefaultSiteHost);
  EXPECT_EQ(site.name, build::kDefaultSiteName);
  EXPECT_EQ(site.tradeHost, build::kDefaultTradeHost);
  EXPECT_EQ(site.logisticsHost, build::kDefaultLogisticsHost);
  EXPECT_EQ(site.caFile, "");
  EXPECT_EQ(site.trustedCertSha256, "");

  WriteFile(RunPathsOf(run.path()).siteFile,
            "[Site]\nHost=127.0.0.1:9000\nName=演示礼品站\n[Taobao]\nTradeHost=127.0.0.1:9443\n"
            "[Network]\nCaFile=config/ca.pem\nTrustedCertSha256=AB:CD\n");
  site = ReadSiteSettings(RunPathsOf(run.path()).siteFile, run.path());
  EXPECT_EQ(site.host, "127.0.0.1:9000");
  EXPECT_EQ(site.name, "演示礼品站");
  EXPECT_EQ(site.tradeHost, "127.0.0.1:9443");
  EXPECT_EQ(site.logisticsHost, build::kDefaultLogisticsHost);
  EXPECT_EQ(site.caFile, run.path() + "/config/ca.pem");
  EXPECT_EQ(site.trustedCertSha256, "AB:CD");

  WriteFile(RunPathsOf(run.path()).siteFile, "[Network]\nCaFile=/etc/ssl/extra.pem\n");
  EXPECT_EQ(ReadSiteSettings(RunPathsOf(run.path()).siteFile, run.path()).caFile, "/etc/ssl/extra.pem");
}

// The pinned certificate is the sandbox's: it holds only on the loopback hosts the settings name.
TEST(TrustedCertHosts, AreTheLoopbackHostsTheSiteSettingsName) {
  struct Case {
    const char *host, *trade, *logistics;
    std::vector<std::string> hosts;
  } cases[] = {
      {"127.0.0.1:18080", "127.0.0.1:9443", "LOCALHOST:9444", {"127.0.0.1:18080", "127.0.0.1:9443", "localhost:9444"}},
      {"gift.example.com", "trade.taobao.com", "wuliu.taobao.com", {}},
      {"127.0.0.1:18080", "trade.taobao.com", "127.0.0.1:18080", {"127.0.0.1:18080"}},
      {"[::1]:8443", "127.8.9.10", "[::1]", {"::1:8443", "127.8.9.10:443", "::1:443"}},
      // Names that only look local, and ports that are no number.
      {"127.0.0.1.evil.example", "localhost.evil.example:443", "128.0.0.1", {}},
      {"127.0.0.1:x", "127.0.0.1:", "[::1]x", {}},
  };
  for (const Case& c : cases) {
    const SiteSettings site{.host = c.host, .tradeHost = c.trade, .logisticsHost = c.logistics};
    EXPECT_EQ(TrustedCertHosts(site), c.hosts) << c.host << " " << c.trade << " " << c.logistics;
  }
}

}  // namespace
}  // namespace tessaloy
