// Without a usable engine module every view is a placeholder, and nothing crashes.
#include <dlfcn.h>
#include <zlib.h>

#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <ostream>
#include <memory>
#include <sstream>
#include <string>

#include "testing/file_bytes.hpp"
#include "widgets/web_view_loader.hpp"

namespace tessaloy {
namespace {

using testing::FileBytes;

std::string RealModule() {
  const char* build = std::getenv("TESSALOY_BUILD_DIR");
  return FileBytes(std::string(build != nullptr ? build : ".") + "/engine/node.dll");
}

// A real shared library without the engine's entry.
std::string OtherLibrary() {
  Dl_info info{};
  dladdr(reinterpret_cast<void*>(&zlibVersion), &info);
  return info.dli_fname != nullptr ? FileBytes(info.dli_fname) : std::string();
}

struct Case {
  const char* name;
  std::function<std::string()> contents;  // null: no file at all
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class PlaceholderTest : public ::testing::TestWithParam<Case> {};

TEST_P(PlaceholderTest, ViewsArePlaceholdersThatDoNothing) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string path = dir.filePath(QStringLiteral("node.dll")).toStdString();
  if (GetParam().contents) {
    const std::string contents = GetParam().contents();
    std::ofstream(path, std::ios::binary) << contents;
  }

  const WebViewFactory factory = LoadWebViewFactory(path, {});
  QWidget window;
  WebView* view = factory(&window);
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(IsPlaceholderView(view));
  EXPECT_EQ(view->parentWidget(), &window);
  auto* label = view->findChild<QLabel*>();
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), QString::fromUtf8("网页组件未加载"));

  view->Navigate("http://127.0.0.1:1/");
  view->SetAddress("http://127.0.0.1:1/a");
  EXPECT_EQ(view->Address(), "http://127.0.0.1:1/a");
  view->ClearCookies();
  view->SetCookieFolder(dir.path().toStdString());
  view->SetLocalStorageFolder(dir.path().toStdString());
  EXPECT_EQ(view->Markup(), "");
  EXPECT_EQ(view->CookieText(), "");

  // The routine runs once, later, as an answer would.
  int completions = 0;
  view->PostForm("http://127.0.0.1:1/Login/index.html", "a=1", "Accept: */*", [&] { ++completions; });
  EXPECT_EQ(completions, 0);
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  EXPECT_EQ(completions, 1);
}

INSTANTIATE_TEST_SUITE_P(
    UnusableModules, PlaceholderTest,
    ::testing::Values(Case{"Missing", nullptr}, Case{"Empty", [] { return std::string(); }},
                      Case{"Garbage", [] { return std::string("MZ\x90\0 this is not a library", 27); }},
                      Case{"HeaderOnly", [] { return RealModule().substr(0, 64); }},
                      Case{"TruncatedHalf", [] { return RealModule().substr(0, RealModule().size() / 2); }},
                      Case{"TruncatedLastByte", [] { return RealModule().substr(0, RealModule().size() - 1); }},
                      Case{"WithoutTheEntry", OtherLibrary}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The real module must be there for the rows above to mean anything.
TEST(RealModuleTest, BuildHasTheModule) { EXPECT_GT(RealModule().size(), 100000u); }

TEST(PlaceholderViewTest, DestroyedBeforeThePostCompletesRunsNothing) {
  int completions = 0;
  {
    std::unique_ptr<WebView> view(NewPlaceholderWebView(nullptr));
    view->PostForm("http://127.0.0.1:1/", "", "", [&] { ++completions; });
  }
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  EXPECT_EQ(completions, 0);
}

}  // namespace
}  // namespace tessaloy
