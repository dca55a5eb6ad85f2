// The engine module for real, offscreen, against pages served on loopback.
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QMenu>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testing/engine_module.hpp"
#include "testing/file_bytes.hpp"
#include "testing/tls_server.hpp"
#include "widgets/web_view_loader.hpp"

namespace tessaloy {
namespace {

using testing::FileBytes;

// The engine writes into a storage folder until the application ends, so the folder goes only at exit.
QTemporaryDir& StorageRoot() {
  static QTemporaryDir root;
  return root;
}

// How long the engine gets for a page, a cookie or a download to show up.
constexpr int kEngineWaitMs = 15000;

// A loopback port on which nothing listens.
int ClosedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

// What the pages' server saw.
struct Seen {
  std::mutex mutex;
  std::vector<std::string> posts;  // body of each POST
  std::vector<httplib::Headers> postHeaders;
  std::vector<std::string> cookieHeaders;  // Cookie header of each POST
  std::atomic<int> downloads{0};
  std::atomic<int> pages{0};  // requests of /page
  std::atomic<bool> downloadAborted{false};
  std::atomic<bool> downloadFinished{false};
};

class LoopbackSite {
 public:
  LoopbackSite() {
    server_.Get("/page", [this](const httplib::Request&, httplib::Response& res) {
      ++seen.pages;
      res.set_header("Set-Cookie", "visible=1; Path=/");
      res.headers.emplace("Set-Cookie", "secret=2; Path=/; HttpOnly");
      res.headers.emplace("Set-Cookie", "elsewhere=3; Path=/other");
      res.headers.emplace("Set-Cookie", "secure=4; Path=/; Secure");
      res.headers.emplace("Set-Cookie", "expired=5; Path=/; Expires=Thu, 01 Jan 2015 00:00:00 GMT");
      res.set_content("<html><head><title>t</title></head><body><p id=\"x\">礼品云仓</p>"
                      "<img src=\"/pixel.png\"></body></html>",
                      "text/html; charset=utf-8");
    });
    server_.Get("/other/page", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<html><body>other</body></html>", "text/html; charset=utf-8");
    });
    server_.Get("/storage", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Set-Cookie", "kept=6; Path=/; Max-Age=3600");
      res.set_content("<html><body><script>localStorage.setItem('k', 'v');</script>stored</body></html>",
                      "text/html; charset=utf-8");
    });
    server_.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      res.set_content("late", "text/plain");
    });
    server_.Post("/slow", [](const httplib::Request&, httplib::Response& res) {
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      res.set_content("late", "text/plain");
    });
    server_.Get("/links", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<html><body style=\"margin:0\"><a onclick=\"document.body.setAttribute('data-clicked','1')\" target=\"_blank\" href=\"/export/报表 1.xls\" "
                      "style=\"display:block;width:400px;height:300px\">export</a></body></html>",
                      "text/html; charset=utf-8");
    });
    // Ways a page leaves for another address ("to"): a script, a pop-up, a redirect.
    server_.Get("/away", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content("<html><body><script>location.href = '" + req.get_param_value("to") + "';</script></body></html>",
                      "text/html; charset=utf-8");
    });
    server_.Get("/popup", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content("<html><body><script>window.open('" + req.get_param_value("to") + "');</script></body></html>",
                      "text/html; charset=utf-8");
    });
    server_.Get("/redirect", [](const httplib::Request& req, httplib::Response& res) {
      res.set_redirect(req.get_param_value("to"));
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
    // A long download, sent slowly, that notes whether the engine hung up before its end.
    server_.Get("/export/big.xls", [this](const httplib::Request&, httplib::Response& res) {
      res.set_header("Content-Disposition", "attachment; filename=big.xls");
      res.set_chunked_content_provider("application/vnd.ms-excel", [this](size_t sent, httplib::DataSink& sink) {
        const std::string chunk(65536, 'x');
        if (sent >= 200 * chunk.size()) {
          sink.done();
          seen.downloadFinished = true;
          return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!sink.is_writable() || !sink.write(chunk.data(), chunk.size())) {
          seen.downloadAborted = true;
          return false;
        }
        return true;
      });
    });
    server_.Get(R"(/export/[^/]+\.xls)", [this](const httplib::Request&, httplib::Response& res) {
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
  static void SetUpTestSuite() {
    factory_ = new WebViewFactory(LoadWebViewFactory(testing::EngineModulePath(), {}));
  }
  static void TearDownTestSuite() {
    delete factory_;
    factory_ = nullptr;
  }

  void SetUp() override {
    window_ = std::make_unique<QWidget>();
    window_->resize(400, 300);
    view_ = (*factory_)(window_.get());
    ASSERT_NE(view_, nullptr);
    ASSERT_FALSE(IsPlaceholderView(view_)) << "node.dll did not load from " << testing::EngineModulePath();
    view_->resize(400, 300);
    view_->onPageLoaded = [this] { ++loads_; };
    window_->show();
  }

  // Loads `path` and waits for its page-loaded event.
  bool Load(const std::string& path) {
    const int before = loads_;
    view_->Navigate(site_.Url(path));
    return QTest::qWaitFor([&] { return loads_ > before; }, kEngineWaitMs);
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

TEST_F(EngineWebViewTest, CookieTextHoldsTheCurrentPagesCookiesHttpOnlyIncluded) {
  ASSERT_TRUE(Load("/page"));
  // Already when the page has loaded. Not the cookie for another path, nor the Secure one on http, nor the
  // expired one.
  EXPECT_EQ(view_->CookieText(), "visible=1; secret=2");
  ASSERT_TRUE(Load("/other/page"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return view_->CookieText() == "elsewhere=3; visible=1; secret=2"; }, kEngineWaitMs))
      << view_->CookieText();

  view_->ClearCookies();
  EXPECT_EQ(view_->CookieText(), "");
  ASSERT_TRUE(Load("/other/page"));
  EXPECT_EQ(view_->CookieText(), "");
}

TEST_F(EngineWebViewTest, PostFormSendsBodyAndHeadersAndCompletesOnceKeepingItsCookies) {
  ASSERT_TRUE(Load("/page"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view_->CookieText().empty(); }, kEngineWaitMs));
  view_->ClearCookies();
  // Quotes, backslashes, a closing script tag, a line break and Chinese text reach the server as they are.
  const std::string body = "username=a\"b\\c'</script>\n&password=礼品";
  int completions = 0;
  view_->PostForm(site_.Url("/Login/index.html"), body,
                  "Accept: application/json, text/javascript, */*; q=0.01\r\n"
                  "Content-Type: application/x-www-form-urlencoded; charset=utf-8\r\n"
                  "User-Agent: Mozilla/5.0 (iPhone)\r\n"
                  "Cookie: \r\n"
                  "X-Extra: one two",
                  [&] { ++completions; });
  EXPECT_EQ(completions, 0);  // returns at once
  ASSERT_TRUE(QTest::qWaitFor([&] { return completions > 0; }, kEngineWaitMs));
  QTest::qWait(300);
  EXPECT_EQ(completions, 1);

  std::lock_guard<std::mutex> lock(site_.seen.mutex);
  ASSERT_EQ(site_.seen.posts.size(), 1u);
  EXPECT_EQ(site_.seen.posts[0], body);
  const httplib::Headers& headers = site_.seen.postHeaders[0];
  auto header = [&](const char* name) {
    auto found = headers.find(name);
    return found == headers.end() ? std::string("<none>") : found->second;
  };
  EXPECT_EQ(header("Accept"), "application/json, text/javascript, */*; q=0.01");
  EXPECT_EQ(header("Content-Type"), "application/x-www-form-urlencoded; charset=utf-8");
  EXPECT_EQ(header("X-Extra"), "one two");
  EXPECT_EQ(site_.seen.cookieHeaders[0], "");  // cleared before the post
  // The HttpOnly session cookie of the answer stays in the view.
  EXPECT_TRUE(QTest::qWaitFor([&] { return view_->CookieText() == "session=abc"; }, kEngineWaitMs)) << view_->CookieText();
}

TEST_F(EngineWebViewTest, PostFormCompletesOnceWhenTheRequestFails) {
  ASSERT_TRUE(Load("/page"));
  // Nothing listens on this port: the request fails at once.
  const int port = ClosedPort();
  int completions = 0;
  view_->PostForm("http://127.0.0.1:" + std::to_string(port) + "/Login/index.html", "a=1", "", [&] { ++completions; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return completions > 0; }, kEngineWaitMs));
  QTest::qWait(300);
  EXPECT_EQ(completions, 1);
}

TEST_F(EngineWebViewTest, PostFormOfADestroyedViewNeverCompletes) {
  ASSERT_TRUE(Load("/page"));
  int completions = 0;
  view_->PostForm(site_.Url("/slow"), "a=1", "", [&] { ++completions; });
  delete view_;
  view_ = nullptr;
  QTest::qWait(800);
  EXPECT_EQ(completions, 0);
}

TEST_F(EngineWebViewTest, AddressIsTheTextLastAssigned) {
  EXPECT_EQ(view_->Address(), "");
  const int before = loads_;
  view_->SetAddress(site_.Url("/other/page"));
  EXPECT_EQ(view_->Address(), site_.Url("/other/page"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return loads_ > before; }, kEngineWaitMs));
  EXPECT_NE(view_->Markup().find("other"), std::string::npos);
  ASSERT_TRUE(Load("/page"));
  EXPECT_EQ(view_->Address(), site_.Url("/other/page"));
}

TEST_F(EngineWebViewTest, AHandlerMayDeleteItsView) {
  QPointer<WebView> view(view_);
  int begun = 0;
  view_->onLoadBegin = [&](const std::string&) { ++begun; };
  view_->onPageLoaded = [&] {
    delete view_;
    view_ = nullptr;
  };
  view_->Navigate(site_.Url("/page"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return view.isNull(); }, kEngineWaitMs));
  QTest::qWait(300);
  EXPECT_GT(begun, 0);
}

TEST_F(EngineWebViewTest, LoadBeginIsReportedForThePageAndItsResources) {
  std::vector<std::string> begun;
  view_->onLoadBegin = [&](const std::string& url) { begun.push_back(url); };
  ASSERT_TRUE(Load("/page"));
  auto seen = [&](const std::string& url) { return std::find(begun.begin(), begun.end(), url) != begun.end(); };
  EXPECT_TRUE(QTest::qWaitFor([&] { return seen(site_.Url("/page")) && seen(site_.Url("/pixel.png")); }, kEngineWaitMs));
  EXPECT_EQ(begun.front(), site_.Url("/page"));
  EXPECT_NE(view_->Markup().find("礼品云仓"), std::string::npos);  // the load went ahead
}

TEST_F(EngineWebViewTest, DownloadIsReportedWithItsAddressAndCancelled) {
  const QString saved = QDir(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation))
                            .filePath(QStringLiteral("big.xls"));
  const bool savedBefore = QFile::exists(saved);
  ASSERT_TRUE(Load("/page"));
  std::vector<std::string> downloads;
  view_->onDownloadRequested = [&](const std::string& url) { downloads.push_back(url); };
  view_->Navigate(site_.Url("/export/big.xls"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !downloads.empty(); }, kEngineWaitMs));
  EXPECT_EQ(downloads, std::vector<std::string>{site_.Url("/export/big.xls")});
  // The engine drops the transfer long before its 13 MB have been sent.
  EXPECT_TRUE(QTest::qWaitFor([&] { return site_.seen.downloadAborted.load(); }, 3000));
  EXPECT_FALSE(site_.seen.downloadFinished);
  EXPECT_EQ(downloads.size(), 1u);
  if (!savedBefore) {
    EXPECT_FALSE(QFile::exists(saved));
  }
  EXPECT_NE(view_->Markup().find("礼品云仓"), std::string::npos);  // still the page the download came from
}

// Also: the address is reported percent-encoded, ready to be fetched.
TEST_F(EngineWebViewTest, DownloadFromALinkToANewWindowIsReportedToo) {
  ASSERT_TRUE(Load("/links"));
  std::vector<std::string> downloads;
  view_->onDownloadRequested = [&](const std::string& url) { downloads.push_back(url); };
  // The engine's input widget: the one that the web view forwards its focus to.
  QWidget* input = nullptr;
  for (QWidget* child : view_->findChildren<QWidget*>())
    if (child->focusProxy() != nullptr) input = child->focusProxy();
  ASSERT_NE(input, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get(), 5000));
  QTest::mouseMove(input, QPoint(200, 150));
  QTest::qWait(100);
  QTest::mouseClick(input, Qt::LeftButton, {}, QPoint(200, 150));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !downloads.empty(); }, 5000)) << view_->Markup();
  EXPECT_EQ(downloads, std::vector<std::string>{site_.Url("/export/%E6%8A%A5%E8%A1%A8%201.xls")});
  EXPECT_NE(view_->Markup().find("data-clicked"), std::string::npos);
}

// A right click gives the engine's menu without "Save page" and "View page source".
TEST_F(EngineWebViewTest, ContextMenuHasNeitherSavePageNorViewSource) {
  ASSERT_TRUE(Load("/other/page"));
  QWidget* input = nullptr;
  for (QWidget* child : view_->findChildren<QWidget*>())
    if (child->focusProxy() != nullptr) input = child->focusProxy();
  ASSERT_NE(input, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get(), 5000));
  QTest::mouseMove(input, QPoint(200, 150));
  QTest::qWait(100);
  QTest::mousePress(input, Qt::RightButton, {}, QPoint(200, 150));
  QTest::mouseRelease(input, Qt::RightButton, {}, QPoint(200, 150));
  QMenu* menu = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* m = qobject_cast<QMenu*>(top); m != nullptr && m->objectName() == "webViewMenu" && m->isVisible())
        menu = m;
    return menu != nullptr;
  }, kEngineWaitMs));
  QStringList texts;
  for (QAction* action : menu->actions())
    if (!action->isSeparator()) texts << action->text();
  EXPECT_FALSE(texts.isEmpty());
  EXPECT_TRUE(texts.contains("Reload")) << texts.join(", ").toStdString();
  EXPECT_FALSE(texts.contains("Save page")) << texts.join(", ").toStdString();
  EXPECT_FALSE(texts.contains("View page source")) << texts.join(", ").toStdString();
  menu->close();
}

TEST_F(EngineWebViewTest, StorageFolderKeepsCookiesAndLocalStorageApartFromOtherViews) {
  QTemporaryDir& folder = StorageRoot();
  ASSERT_TRUE(folder.isValid());
  const std::string cookieFolder = folder.path().toStdString() + "/cookie/";
  view_->SetCookieFolder(cookieFolder);
  view_->SetLocalStorageFolder(cookieFolder);
  ASSERT_TRUE(Load("/storage"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return view_->CookieText() == "kept=6"; }, kEngineWaitMs)) << view_->CookieText();
  EXPECT_TRUE(QTest::qWaitFor([&] { return QDir(folder.filePath("cookie/Local Storage")).exists(); }, kEngineWaitMs));
  EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(folder.filePath("cookie/Cookies")); }, kEngineWaitMs));

  // A view without a folder has a store of its own; a second view on the same folder shares the first's.
  WebView* plain = (*factory_)(window_.get());
  WebView* same = (*factory_)(window_.get());
  same->SetCookieFolder(cookieFolder);
  int plainLoads = 0, sameLoads = 0;
  plain->onPageLoaded = [&] { ++plainLoads; };
  same->onPageLoaded = [&] { ++sameLoads; };
  plain->Navigate(site_.Url("/other/page"));
  same->Navigate(site_.Url("/other/page"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return plainLoads > 0 && sameLoads > 0; }, kEngineWaitMs));
  EXPECT_EQ(plain->CookieText().find("kept=6"), std::string::npos) << plain->CookieText();
  EXPECT_EQ(same->CookieText(), "kept=6");
}

// A view with a cookie store of its own starts empty and keeps what it gets from every other view; the store
// goes with its view.
TEST_F(EngineWebViewTest, OwnCookieStoreIsSharedWithNoOtherView) {
  WebView* first = (*factory_)(window_.get());
  WebView* second = (*factory_)(window_.get());
  first->UseOwnCookieStore();
  second->UseOwnCookieStore();
  int firstLoads = 0, secondLoads = 0;
  first->onPageLoaded = [&] { ++firstLoads; };
  second->onPageLoaded = [&] { ++secondLoads; };
  first->Navigate(site_.Url("/page"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return firstLoads > 0 && !first->CookieText().empty(); }, kEngineWaitMs));
  second->Navigate(site_.Url("/other/page"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return secondLoads > 0; }, kEngineWaitMs));
  EXPECT_EQ(second->CookieText().find("visible=1"), std::string::npos) << second->CookieText();
  EXPECT_EQ(second->CookieTextFor(site_.Url("/page")), "");
  delete first;  // its page first, then its store
  second->Navigate(site_.Url("/page"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !second->CookieText().empty(); }, kEngineWaitMs));
  EXPECT_NE(second->CookieText().find("visible=1"), std::string::npos) << second->CookieText();
}

// Asked for an address, the view gives the cookies its store holds for that address, whatever page is on screen.
TEST_F(EngineWebViewTest, CookieTextForAnAddressHoldsThatAddresssCookiesOnly) {
  view_->ClearCookies();
  ASSERT_TRUE(Load("/page"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view_->CookieText().empty(); }, kEngineWaitMs));
  EXPECT_EQ(view_->CookieTextFor(site_.Url("/export/list.xls")), "visible=1; secret=2");
  EXPECT_EQ(view_->CookieTextFor(site_.Url("/other/x")), "elsewhere=3; visible=1; secret=2");
  // Another host (cookies know no ports, as in every browser) gets none of them.
  EXPECT_EQ(view_->CookieTextFor("http://localhost:" + site_.Url("").substr(17) + "/export/list.xls"), "");
  EXPECT_EQ(view_->CookieTextFor("http://evil.example/"), "");
}

// With its owner's rule set, the view keeps other sites out of its main frame, whichever way a page leaves
// (a script, a pop-up, a redirect): the address is reported instead, and the other site is never asked.
TEST_F(EngineWebViewTest, NavigationsTheOwnerKeepsOutAreReportedAndNeverRequested) {
  LoopbackSite other;
  const std::string own = site_.Url("");
  view_->keepsNavigation = [own](const std::string& url) { return url.starts_with(own); };
  std::vector<std::string> refused;
  view_->onNavigationRefused = [&](const std::string& url) { refused.push_back(url); };
  const std::string away = other.Url("/page");
  for (const char* way : {"/away", "/popup", "/redirect"}) {
    SCOPED_TRACE(way);
    refused.clear();
    view_->Navigate(site_.Url(std::string(way) + "?to=" + away));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !refused.empty(); }, kEngineWaitMs));
    EXPECT_EQ(refused, std::vector<std::string>{away});
  }
  EXPECT_EQ(other.seen.pages, 0);
  // The view's own site goes on loading as before.
  view_->Navigate(site_.Url("/page"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return view_->Markup().find("礼品云仓") != std::string::npos; }, kEngineWaitMs));
}

// Certificate errors are refused unless the certificate is the one the options trust. The engine remembers
// a certificate it was told to accept, so the accepting case comes last.
TEST_F(EngineWebViewTest, CertificateErrorsAreRefusedUnlessTheCertificateIsTrusted) {
  testing::TlsServer secure([](httplib::SSLServer& server) {
    server.Get("/secure", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<html><body>secure page</body></html>", "text/html; charset=utf-8");
    });
  });
  // SHA-256 of the certificate's DER form, the base64 text between the PEM armour lines.
  QByteArray pem = QByteArray::fromStdString(FileBytes(testing::TlsServer::CaFile()));
  const qsizetype begin = pem.indexOf('\n') + 1;
  const QByteArray der = QByteArray::fromBase64(pem.mid(begin, pem.indexOf("-----END") - begin));
  ASSERT_FALSE(der.isEmpty());
  const std::string digest = QCryptographicHash::hash(der, QCryptographicHash::Sha256).toHex().toUpper().toStdString();
  const std::string port = std::to_string(secure.Port());
  struct Case {
    std::string trusted;
    std::vector<std::string> hosts;
    bool shown;
  } cases[] = {
      {"", {"127.0.0.1:" + port}, false},
      {std::string(64, 'a'), {"127.0.0.1:" + port}, false},
      // The right certificate, but not on an address the pin is for.
      {digest, {}, false},
      {digest, {"127.0.0.1:" + std::to_string(ClosedPort())}, false},
      {digest, {"localhost:" + port}, false},
      {digest, {"localhost:" + port, "127.0.0.1:" + port}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trusted + " " + ::testing::PrintToString(c.hosts));
    const WebViewFactory factory = LoadWebViewFactory(testing::EngineModulePath(), WebViewOptions{c.trusted, c.hosts});
    WebView* view = factory(window_.get());
    int loads = 0;
    view->onPageLoaded = [&] { ++loads; };
    view->Navigate(secure.Url("/secure"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return loads > 0; }, kEngineWaitMs));
    EXPECT_EQ(view->Markup().find("secure page") != std::string::npos, c.shown) << view->Markup();
    delete view;
  }
}

}  // namespace
}  // namespace tessaloy
