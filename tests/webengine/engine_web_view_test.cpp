// The engine module for real, offscreen, against pages served on loopback.
#include <httplib.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/ui/web_view_loader.hpp"

namespace tessaloy {
namespace {

// Before the engine starts: no network beyond loopback here, and no GPU offscreen.
const bool kEngineFlags = [] {
  setenv("QTWEBENGINE_CHROMIUM_FLAGS",
         "--disable-gpu --disable-background-networking --disable-component-update --disable-sync "
         "--no-first-run --disable-features=NetworkTimeServiceQuerying",
         0);
  return true;
}();

std::string ModulePath() {
  const char* build = std::getenv("TESSALOY_BUILD_DIR");
  return std::string(build != nullptr ? build : ".") + "/engine/node.dll";
}

// Runs the event loop until `done` holds or the time is up.
bool WaitFor(const std::function<bool()>& done, int ms = 15000) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// What the pages' server saw.
struct Seen {
  std::mutex mutex;
  std::vector<std::string> posts;  // body of each POST
  std::vector<httplib::Headers> postHeaders;
  std::vector<std::string> cookieHeaders;  // Cookie header of each POST
  std::atomic<int> downloads{0};
};

class LoopbackSite {
 public:
  LoopbackSite() {
    server_.Get("/page", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Set-Cookie", "visible=1; Path=/");
      res.headers.emplace("Set-Cookie", "secret=2; Path=/; HttpOnly");
      res.headers.emplace("Set-Cookie", "elsewhere=3; Path=/other");
      res.headers.emplace("Set-Cookie", "secure=4; Path=/; Secure");
      res.headers.emplace("Set-Cookie", "expired=5; Path=/; Expires=Thu, 01 Jan 2015 00:00:00 GMT");
      res.set_content("<html><head><title>t</title></head><body><p id=\"x\">礼品云仓</p>"
                      "<img src=\"/pixel.png\"></body></html>",
                      "text/html; charset=utf-8");
    });
    server_.Get("/pixel.png", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
    });
    server_.Post("/Login/index.html", [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard<std::mutex> lock(seen.mutex);
        seen.posts.push_back(req.body);
        seen.postHeaders.push_back(req.headers);
        seen.cookieHeaders.push_back(req.get_header_value("Cookie"));
      }
      res.set_header("Set-Cookie", "session=abc; Path=/; HttpOnly");
      res.status = 500;  // the routine runs whatever the status
      res.set_content("{\"status\":0}", "application/json");
    });
    server_.Get("/export/list.xls", [this](const httplib::Request&, httplib::Response& res) {
      ++seen.downloads;
      res.set_header("Content-Disposition", "attachment; filename=list.xls");
      res.set_content(std::string(4096, 'x'), "application/vnd.ms-excel");
    });
    // One request per connection, so that stopping the server does not wait out the engine's keep-alive.
    server_.set_keep_alive_max_count(1);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
  }
  ~LoopbackSite() {
    server_.stop();
    thread_.join();
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  Seen seen;

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

class EngineWebViewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { factory_ = new WebViewFactory(LoadWebViewFactory(ModulePath(), {})); }
  static void TearDownTestSuite() {
    delete factory_;
    factory_ = nullptr;
  }

  void SetUp() override {
    window_ = std::make_unique<QWidget>();
    window_->resize(400, 300);
    view_ = (*factory_)(window_.get());
    ASSERT_NE(view_, nullptr);
    ASSERT_FALSE(IsPlaceholderView(view_)) << "node.dll did not load from " << ModulePath();
    view_->resize(400, 300);
    view_->onPageLoaded = [this] { ++loads_; };
    window_->show();
  }

  // Loads `path` and waits for its page-loaded event.
  bool Load(const std::string& path) {
    const int before = loads_;
    view_->Navigate(site_.Url(path));
    return WaitFor([&] { return loads_ > before; });
  }

  static WebViewFactory* factory_;
  LoopbackSite site_;
  std::unique_ptr<QWidget> window_;
  WebView* view_ = nullptr;
  int loads_ = 0;
};

WebViewFactory* EngineWebViewTest::factory_ = nullptr;

TEST_F(EngineWebViewTest, MarkupIsTheRootElementAsUtf8) {
  ASSERT_TRUE(Load("/page"));
  const std::string markup = view_->Markup();
  EXPECT_EQ(markup.rfind("<html>", 0), 0u) << markup;
  EXPECT_NE(markup.find("<p id=\"x\">礼品云仓</p>"), std::string::npos) << markup;
  EXPECT_EQ(markup.substr(markup.size() - 7), "</html>");
}

}  // namespace
}  // namespace tessaloy
