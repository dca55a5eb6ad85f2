#include "widgets/escape_stop.hpp"

#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

namespace tessaloy {
namespace {

// Two long works in one window (a fetch and a download): Esc through the window stops both, and once a work
// has ended Esc no longer reaches its stop.
TEST(EscapeStop, EscStopsEveryWorkOfTheWindowWhileItRuns) {
  QWidget window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 5000));
  int fetchStops = 0;
  int downloadStops = 0;
  auto fetch = std::make_unique<EscapeStop>(&window, [&] { ++fetchStops; });
  auto download = std::make_unique<EscapeStop>(&window, [&] { ++downloadStops; });

  QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
  EXPECT_EQ(fetchStops, 1);
  EXPECT_EQ(downloadStops, 1);

  fetch.reset();
  QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
  EXPECT_EQ(fetchStops, 1);
  EXPECT_EQ(downloadStops, 2);

  download.reset();
  QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
  EXPECT_EQ(downloadStops, 2);
}

}  // namespace
}  // namespace tessaloy
