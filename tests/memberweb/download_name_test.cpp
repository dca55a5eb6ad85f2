/*
 * Checks how a download gets its file name, by tables of inputs and expected names.
 * DownloadFileName takes a raw name from the response head or, failing that, from the address,
 * whose last part LastPathPart cuts out. PlainFileName turns a raw name into a bare file name with
 * a table's suffix. The cases need no server or window.
 */
#include "memberweb/download_name.hpp"

#include <gtest/gtest.h>

#include "support/text.hpp"

namespace tessaloy {
namespace {

// A "filename=" counts only on the last header line: with "Server: x" after it, the address gives
// list.xls. An empty one falls back as well. Quotes stay in the name at this stage.
TEST(DownloadName, FromTheLastHeaderLineElseFromTheAddress) {
  const struct {
    std::string head, address, name;
  } cases[] = {
      {"Content-Type: application/vnd.ms-excel\r\nContent-Disposition: attachment; filename=orders.xls",
       "http://h/export", "orders.xls"},
      {"Content-Disposition: attachment; filename=orders.xls\r\n\r\n", "http://h/export", "orders.xls"},
      {"Content-Disposition: attachment; filename=orders.xls\r\nServer: x", "http://h/export/list.xls", "list.xls"},
      {"Content-Disposition: attachment; filename=\"a b.xls\"", "http://h/x", "\"a b.xls\""},
      {"Content-Type: text/html", "http://h/export/list.xls", "list.xls"},
      {"", "http://h/report/", "report"},
      {"", "http://h/down.php?id=3", "down.php?id=3"},
      {"Content-Disposition: attachment; filename=", "http://h/e/x.xls", "x.xls"},
  };
  for (const auto& c : cases) EXPECT_EQ(DownloadFileName(c.head, c.address), c.name) << c.head;
}

// One closing slash is ignored, and a query stays part of the name.
TEST(DownloadName, LastPathPart) {
  EXPECT_EQ(LastPathPart("/export/list.xls"), "list.xls");
  EXPECT_EQ(LastPathPart("/report/"), "report");
  EXPECT_EQ(LastPathPart("/down.php?id=3"), "down.php?id=3");
  EXPECT_EQ(LastPathPart("a//b"), "b");
  EXPECT_EQ(LastPathPart("plain"), "plain");
  EXPECT_EQ(LastPathPart("/"), "");
  EXPECT_EQ(LastPathPart(""), "");
}

// Folders, leading dots, quotes and control characters go first, then the suffix is settled:
// "../../.bashrc" becomes "bashrc" and then "bashrc.xls". A name of dots alone gives an empty
// result, without a suffix.
TEST(DownloadName, OfferedNamesArePlainFileNames) {
  const struct {
    std::string name, plain;
  } cases[] = {
      {"orders.xls", "orders.xls"},
      {"\"orders 1.xls\"", "orders 1.xls"},
      {"../../.bashrc", "bashrc.xls"},
      {"..\\..\\evil.xls", "evil.xls"},
      {"/etc/passwd", "passwd.xls"},
      {"a\r\nb\t.xls", "ab.xls"},
      {"..", ""},
      {"\"..\"", ""},
      {"订单.xls", "订单.xls"},
      // Only a table's suffix stays, in any case; any other becomes .xls.
      {"list.XLSX", "list.XLSX"},
      {"list.csv", "list.csv"},
      {"node.dll", "node.xls"},
      {"Config.ini", "Config.xls"},
      {"down.php?id=3", "down.xls"},
      {"report", "report.xls"},
      {"a.tar.gz", "a.tar.xls"},
      {"..xls", "xls.xls"},
  };
  for (const auto& c : cases) EXPECT_EQ(PlainFileName(c.name), c.plain) << c.name;
}

}  // namespace
}  // namespace tessaloy
