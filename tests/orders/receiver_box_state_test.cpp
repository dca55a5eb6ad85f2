#include "orders/receiver_box_state.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "testing/test_files.hpp"

namespace tessaloy {
namespace {

// An order counts as present by a line's last field, not by its digits standing somewhere in the box.
TEST(ReceiverBoxState, AnOrderIsPresentWhenALineEndsInIt) {
  PresentOrders present;
  present.ReadFrom("张三,13800000000,浙江省 杭州市 西湖区 文三路1号,12345\r\n"
                   "李四,13900000000,北京市 北京市 朝阳区 建国路88号, 777 \r\n"
                   "\r\n"
                   "9001\n"
                   "手写的一行");
  for (const char* number : {"12345", "777", "9001", "手写的一行"}) EXPECT_TRUE(present.Contains(number)) << number;
  for (const char* number : {"1234", "13800000000", "", "88"}) EXPECT_FALSE(present.Contains(number)) << number;

  present.AddLine("王五,13700000000,上海市 上海市 浦东新区 世纪大道1号,555\r\n");
  EXPECT_TRUE(present.Contains("555"));
  present.ReadFrom("");  // a whole-text rewrite forgets what went
  EXPECT_FALSE(present.Contains("12345"));
}

TEST(ReceiverBoxState, KeptReceiversComeBackWholeAndOwnerOnly) {
  const testing::ScratchDir scratch;
  const std::filesystem::path folder = scratch.path();
  std::filesystem::create_directories(folder / "config");
  const std::string path = (folder / "config" / "receivers.txt").string();
  EXPECT_EQ(ReadKeptReceivers(path), std::nullopt);
  ASSERT_TRUE(KeepReceivers(path, "甲,1\r\n乙,2"));
  ASSERT_TRUE(KeepReceivers(path, "甲,1\r\n乙,2\r\n丙,3\r\n"));
  EXPECT_EQ(ReadKeptReceivers(path), "甲,1\r\n乙,2\r\n丙,3\r\n");
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600);
  EXPECT_FALSE(KeepReceivers((folder / "missing" / "receivers.txt").string(), "x"));
}

}  // namespace
}  // namespace tessaloy
