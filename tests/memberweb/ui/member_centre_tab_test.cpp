// The member-centre tab: storage at every load, and downloads fetched by the program and saved through the
// save dialog; with a fake view against a loopback site, and with the real engine against the sandbox.
#include <httplib.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QStandardPaths>
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/program.hpp"
#include "app/program_state.hpp"
#include "memberweb/ui/member_centre_tab.hpp"
#include "sandbox/gift_platform.hpp"
#include "shell/program_window.hpp"
#include "support/event_pump.hpp"
#include "support/web_request.hpp"
#include "testing/engine_module.hpp"
#include "testing/file_bytes.hpp"
#include "testing/file_size_limit.hpp"
#include "testing/qt/fake_web_view.hpp"
#include "testing/qt/member_login.hpp"
#include "testing/qt/message_recorder.hpp"
#include "testing/qt/save_answer_probe.hpp"
#include "testing/site_file.hpp"
#include "testing/test_names.hpp"
#include "widgets/desktop_browser.hpp"
#include "widgets/file_dialog.hpp"
#include "widgets/file_dialog.hpp"
#include "widgets/qt_text.hpp"
#include "widgets/qt_text.hpp"
#include "widgets/ui_event_pump.hpp"
#include "widgets/ui_event_pump.hpp"
#include "widgets/web_view_loader.hpp"
#include "widgets/web_view_loader.hpp"

namespace tessaloy {
namespace {

using testing::UnusedSaveAnswer;

using testing::FileBytes;

using Strings = std::vector<std::string>;

// Bytes that a text-mode write or a C-string copy would spoil.
constexpr char kTableBytes[] = "<table><tr><td>订单编号</td></tr>\r\n\0\x01\xff</table>";
const std::string kTable(kTableBytes, sizeof kTableBytes - 1);

// Answers that name their file in different ways, exactly as written; and what the requests carried.
RawAnswer NamedAnswer(const RawRequest& request) {
  const struct {
    const char* target;
    std::string lines;
  } answers[] = {
      {"/export/list.xls", "Content-Type: application/vnd.ms-excel\r\nContent-Disposition: attachment; filename=orders.xls\r\n"},
      {"/export/more.xls", "Content-Disposition: attachment; filename=orders.xls\r\nServer: raw\r\n"},
      {"/report/", "Content-Disposition: attachment\r\n"},
      {"/steer", "Content-Disposition: attachment; filename=\"../../.config/autostart/x.desktop\"\r\n"},
  };
  if (request.target == "/cut.xls") {  // the body breaks off
    const std::string whole = RawAnswerText("200 OK", "Content-Disposition: attachment; filename=cut.xls\r\n", kTable);
    return {.bytes = whole.substr(0, whole.size() - 10), .then = RawAnswer::Then::Close};
  }
  for (const auto& answer : answers) {
    if (request.target == answer.target) return {.bytes = RawOk(kTable, answer.lines), .then = RawAnswer::Then::Close};
  }
  return {.bytes = RawAnswerText("404 Not Found", "Content-Type: text/html\r\n", "<h1>404</h1>"),
          .then = RawAnswer::Then::Close};
}

std::string CookieLine(const RawRequest& request) {
  for (const std::string& line : request.HeaderLines())
    if (line.starts_with("Cookie: ")) return line;
  return {};
}

// 6 MB announced (/big.xls), or 192 KB (/small.xls); the last of it only once the test lets it go.
class LargeDownloadSite {
 public:
  LargeDownloadSite() {
    Serve("/big.xls", kBytes);
    Serve("/small.xls", kSmallBytes);
    server_.set_keep_alive_max_count(1);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
  }
  ~LargeDownloadSite() {
    release = true;
    server_.stop();
    thread_.join();
  }
  std::string Host() const { return "127.0.0.1:" + std::to_string(port_); }
  std::string Url(const std::string& path = "/big.xls") const { return "http://" + Host() + path; }

  static constexpr size_t kBytes = 6 * 1024 * 1024;
  static constexpr size_t kSmallBytes = 192 * 1024;
  static constexpr size_t kHeldBack = 128 * 1024;
  std::atomic<bool> release{false};

 private:
  void Serve(const char* path, size_t bytes) {
    server_.Get(path, [this, bytes](const httplib::Request&, httplib::Response& response) {
      response.set_content_provider(bytes, "application/vnd.ms-excel",
                                    [this, bytes](size_t offset, size_t, httplib::DataSink& sink) {
                                      if (offset >= bytes - kHeldBack && !release) {
                                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                        return sink.is_writable();
                                      }
                                      const std::string chunk(std::min<size_t>(65536, bytes - offset), 'b');
                                      return sink.write(chunk.data(), chunk.size());
                                    });
    });
  }

  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

// The name in the save dialog's name box (its suffix is added only when the dialog is confirmed).
std::string OfferedNameOf(MemberCentreTab& tab) {
  auto* nameBox = tab.SaveDialog()->findChild<QLineEdit*>("fileNameEdit");
  return nameBox ? S(nameBox->text()) : "(no name box)";
}

// Finds the visible progress box of a download, or nullptr.
QProgressDialog* VisibleProgress() {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QProgressDialog*>(top);
    if (box && box->isVisible() && box->objectName() == "下载进度框") return box;
  }
  return nullptr;
}

class MemberCentreTabTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runDir.isValid());
    InstallUiEventPump();
    program.siteProfile = SiteProfile("127.0.0.1:" + std::to_string(site.Port()), "礼品云仓");
    tab = std::make_unique<MemberCentreTab>(&page, program.siteProfile, program.memberClient,
                                            RunPathsOf(S(runDir.path())).cookieFolder, views.Factory());
    view = static_cast<testing::FakeWebView*>(tab->MemberCentreView());
    // The page on screen has cookies of its own; a download carries those its address is owed.
    view->cookieText = "page=p";
    view->cookiesFor = [](const std::string& url) {
      return url.find("/big.xls") != std::string::npos ? "big=b" : "PHPSESSID=s1; member=m2";
    };
    SetDesktopBrowserHandler([this](const std::string& url) { desktopBrowser.push_back(url); });
  }
  void TearDown() override {
    SetDesktopBrowserHandler({});
    SetEventPump({});
  }
  // The large download's own site stands for the platform.
  void LargeSiteIsThePlatform() { program.siteProfile = SiteProfile(large.Host(), "礼品云仓"); }

  // A download as the view reports it, waited for until its outcome is told (a refused one ends at once).
  void Download(const std::string& address) {
    QSignalSpy ended(tab.get(), &MemberCentreTab::downloadEnded);
    view->FireDownloadRequested(address);
    EXPECT_TRUE(!tab->Downloading() || ended.wait(60000)) << "the download ended: " << address;
  }

  std::string Target(const std::string& name = "saved.xls") const { return S(runDir.filePath(Q(name))); }
  std::string OfferedName() const { return OfferedNameOf(*tab); }
  QTemporaryDir runDir;
  Program program;
  QWidget page;
  testing::FakeWebViewFactory views;
  testing::MessageRecorder messages;
  std::unique_ptr<MemberCentreTab> tab;
  testing::FakeWebView* view = nullptr;
  RawHttpServer site{NamedAnswer};
  LargeDownloadSite large;
  Strings desktopBrowser;  // addresses handed to the desktop's browser
};

TEST_F(MemberCentreTabTest, StorageIsPreparedAgainAtEveryLoadAndTheLoadGoesAhead) {
  const std::string folder = S(runDir.path()) + "/cookie/";
  ASSERT_TRUE(QDir().rmdir(Q(folder)));
  view->calls.clear();
  view->FireLoadBegin("http://h/index.html");
  view->FireLoadBegin("http://h/pixel.png");
  EXPECT_TRUE(QFileInfo(Q(folder)).isDir());
  EXPECT_EQ(view->calls, (Strings{"SetCookieFolder " + folder, "SetLocalStorageFolder " + folder,
                                  "SetCookieFolder " + folder, "SetLocalStorageFolder " + folder}));
}

TEST_F(MemberCentreTabTest, ConfirmedDownloadIsWrittenWithTheViewsCookiesReplacingAFile) {
  const struct {
    std::string path, offered;
  } cases[] = {
      {"/export/list.xls", "orders.xls"},
      {"/export/more.xls", "more.xls"},  // "filename=" not on the last line
      {"/report/", "report.xls"},
      {"/steer", "x.xls"},  // a server names the file, never its folder nor its kind
  };
  for (const auto& c : cases) {
    messages.Clear();
    std::ofstream(Target(), std::ios::binary) << std::string(500, 'o');  // longer than the download
    SetNextSaveFileName(Target());
    Download(site.Url(c.path));
    EXPECT_EQ(OfferedName(), c.offered) << c.path;
    EXPECT_EQ(FileBytes(Target()), kTable) << c.path;
    EXPECT_EQ(messages.Texts(), Strings{"下载完成"}) << c.path;
  }
  for (const RawRequest& request : site.Requests()) {
    EXPECT_EQ(CookieLine(request), "Cookie: PHPSESSID=s1; member=m2") << request.target;
    EXPECT_NE(std::find(view->calls.begin(), view->calls.end(), "CookieTextFor " + site.Url(request.target)),
              view->calls.end())
        << request.target;
  }

  QFileDialog& dialog = *tab->SaveDialog();
  EXPECT_EQ(S(dialog.objectName()), "文件下载框_通用框");
  EXPECT_EQ(S(dialog.windowTitle()), "文件保存");
  EXPECT_EQ(dialog.nameFilters(), (QStringList{"表格文件(*.xls)", "所有文件(*.*)"}));
  EXPECT_EQ(S(dialog.defaultSuffix()), "xls");
  EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
}

TEST_F(MemberCentreTabTest, TheDialogStartsInTheDownloadFolderThenInTheFolderLastUsed) {
  std::string kept;
  tab->SetDownloadFolder({.last = [&] { return kept; }, .keep = [&](const std::string& folder) { kept = folder; }});
  QFileDialog& dialog = *tab->SaveDialog();
  dialog.setDirectory(QDir::rootPath());
  SetNextSaveFileName(Target());
  Download(site.Url("/export/list.xls"));
  ASSERT_EQ(messages.Texts(), Strings{"下载完成"});
  // Nothing kept yet: the user's download folder (the home folder when there is none).
  const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  EXPECT_EQ(dialog.directory().absolutePath(),
            QDir(QDir(downloads).exists() ? downloads : QDir::homePath()).absolutePath());
  EXPECT_EQ(kept, S(QDir(runDir.path()).absolutePath()));

  // The next download starts where the last one was saved; a cancel keeps that folder.
  SetNextSaveFileName("");
  Download(site.Url("/export/list.xls"));
  EXPECT_EQ(dialog.directory().absolutePath(), QDir(runDir.path()).absolutePath());
  EXPECT_EQ(kept, S(QDir(runDir.path()).absolutePath()));
}

TEST_F(MemberCentreTabTest, CancelledDialogWritesNothingAndShowsNothing) {
  SetNextSaveFileName("");
  Download(site.Url("/export/list.xls"));
  EXPECT_EQ(site.RequestCount(), 1u);  // fetched before the dialog asked
  EXPECT_EQ(OfferedName(), "orders.xls");
  EXPECT_TRUE(messages.Texts().empty());
  EXPECT_TRUE(QDir(runDir.path()).entryList({"*.xls"}, QDir::Files).isEmpty());
}

TEST_F(MemberCentreTabTest, FileThatCannotBeWrittenIsReportedNotDone) {
  const std::string target = Target("no such folder/saved.xls");
  SetNextSaveFileName(target);
  Download(site.Url("/export/list.xls"));
  EXPECT_EQ(messages.Texts(), Strings{"文件保存失败：无法写入 " + target});
}

// On a full disk the file the shop keeper chose to replace stays as it was, and no part of the download is left.
TEST_F(MemberCentreTabTest, DownloadThatCannotBeWrittenWholeLeavesTheEarlierFile) {
  std::ofstream(Target(), std::ios::binary) << "the earlier table";
  SetNextSaveFileName(Target());
  {
    const testing::FileSizeLimit full(16);
    Download(site.Url("/export/list.xls"));
  }
  EXPECT_EQ(messages.Texts(), Strings{"文件保存失败：无法写入 " + Target()});
  EXPECT_EQ(FileBytes(Target()), "the earlier table");
  EXPECT_EQ(QDir(runDir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST_F(MemberCentreTabTest, FailedDownloadIsReportedAndNoFileOffered) {
  const struct {
    std::string address, message;
  } cases[] = {
      {site.Url("/missing.xls"), "文件下载失败：服务器回答 404，请稍后重试"},
      {site.Url("/cut.xls"), "文件下载失败：没有收到完整的回答，请检查网络后重试"},
  };
  for (const auto& c : cases) {
    messages.Clear();
    SetNextSaveFileName(Target());
    Download(c.address);
    EXPECT_EQ(messages.Texts(), Strings{c.message}) << c.address;
    EXPECT_EQ(UnusedSaveAnswer(), Target()) << c.address;
    EXPECT_FALSE(QFile::exists(Q(Target()))) << c.address;
  }
}

// A click as the window system delivers it: to the control's QWindow, at the control's place.
void ClickThroughWindow(QWidget* control) {
  QWidget* top = control->window();
  QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, control->mapTo(top, control->rect().center()));
}

// A download that comes slowly shows its progress box (a large one at once, a small one after a while); the
// window takes keys meanwhile, and a click on the box's 取消 stops the download before its last part came.
TEST_F(MemberCentreTabTest, SlowDownloadLeavesTheWindowUsableAndItsCancelStopsIt) {
  auto* typed = new QLineEdit(&page);
  page.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&page, 5000));
  LargeSiteIsThePlatform();
  for (const char* path : {"/big.xls", "/small.xls"}) {
    SCOPED_TRACE(path);
    messages.Clear();
    typed->clear();
    typed->setFocus();
    SetNextSaveFileName(Target());
    QSignalSpy ended(tab.get(), &MemberCentreTab::downloadEnded);
    view->FireDownloadRequested(large.Url(path));
    ASSERT_TRUE(QTest::qWaitFor([] { return VisibleProgress() != nullptr; }, 30000));
    QProgressDialog* box = VisibleProgress();
    EXPECT_FALSE(box->isModal());
    EXPECT_TRUE(S(box->labelText()).starts_with("正在下载文件，已收到 ")) << S(box->labelText());

    QTest::keyClick(page.windowHandle(), Qt::Key_7);
    EXPECT_EQ(S(typed->text()), "7");
    EXPECT_TRUE(tab->Downloading());

    QPushButton* cancel = box->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(S(cancel->text()), "取消");
    ClickThroughWindow(cancel);
    ASSERT_TRUE(ended.count() > 0 || ended.wait(30000));  // the last part is held back: only the stop ends it
    EXPECT_EQ(VisibleProgress(), nullptr);
    EXPECT_EQ(messages.Texts(), Strings{"已停止下载文件"});
    EXPECT_EQ(UnusedSaveAnswer(), Target());
    EXPECT_FALSE(QFile::exists(Q(Target())));
  }
}

// Closing the window mid-download asks first: 取消 lets the download go on, 关闭 stops it and tells nothing more.
TEST_F(MemberCentreTabTest, ClosingTheWindowMidDownloadAsksFirst) {
  page.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&page, 5000));
  LargeSiteIsThePlatform();
  SetNextSaveFileName(Target());
  QSignalSpy ended(tab.get(), &MemberCentreTab::downloadEnded);
  view->FireDownloadRequested(large.Url());
  ASSERT_TRUE(QTest::qWaitFor([] { return VisibleProgress() != nullptr; }, 30000));

  messages.AnswerNext(false);
  page.close();
  EXPECT_TRUE(page.isVisible());
  EXPECT_TRUE(tab->Downloading());

  messages.AnswerNext(true);
  page.close();
  EXPECT_FALSE(page.isVisible());
  ASSERT_TRUE(ended.count() > 0 || ended.wait(30000));  // the last part is held back: only the stop ends it
  ASSERT_EQ(messages.Messages().size(), 2u);
  for (const auto& message : messages.Messages()) EXPECT_EQ(message.kind, MessageKind::Question);
  EXPECT_EQ(UnusedSaveAnswer(), Target());
}

TEST_F(MemberCentreTabTest, LargeDownloadLetThroughIsSavedWhole) {
  LargeSiteIsThePlatform();
  SetNextSaveFileName(Target());
  QSignalSpy ended(tab.get(), &MemberCentreTab::downloadEnded);
  view->FireDownloadRequested(large.Url());
  ASSERT_TRUE(QTest::qWaitFor([] { return VisibleProgress() != nullptr; }, 30000));
  large.release = true;
  ASSERT_TRUE(ended.count() > 0 || ended.wait(30000));

  EXPECT_EQ(VisibleProgress(), nullptr);
  EXPECT_EQ(OfferedName(), "big.xls");
  EXPECT_EQ(FileBytes(Target()), std::string(LargeDownloadSite::kBytes, 'b'));
  EXPECT_EQ(messages.Texts(), Strings{"下载完成"});
}

// A page of another site in the member view must not have the member's cookies sent to it, nor get a save
// dialog of its choosing.
TEST_F(MemberCentreTabTest, DownloadFromAnotherSiteIsRefusedWithoutARequest) {
  RawHttpServer elsewhere{NamedAnswer};
  const std::string addresses[] = {
      elsewhere.Url("/export/list.xls"),
      "http://127.0.0.1:" + std::to_string(site.Port()) + "@" + elsewhere.Url("/export/list.xls").substr(7),
      "https://127.0.0.1/export/list.xls",  // the platform's host on another port
  };
  for (const std::string& address : addresses) {
    messages.Clear();
    SetNextSaveFileName(Target());
    Download(address);
    EXPECT_EQ(messages.Texts(), Strings{"下载地址不在平台的网站上，为安全起见没有下载：" + address}) << address;
    EXPECT_EQ(UnusedSaveAnswer(), Target()) << address;
  }
  EXPECT_EQ(elsewhere.RequestCount(), 0u);
  EXPECT_EQ(site.RequestCount(), 0u);
}

// The member view keeps the platform's pages; a link, a redirect or a pop-up to any other site opens in the
// desktop's browser, and what is no web page at all goes nowhere.
TEST_F(MemberCentreTabTest, PagesOfOtherSitesOpenInTheDesktopsBrowser) {
  const std::string own = site.Url("/member/index.html");
  EXPECT_TRUE(view->FireNavigation(own));
  EXPECT_TRUE(view->FireNavigation("HTTP://127.0.0.1:" + std::to_string(site.Port()) + "/x"));
  const std::string others[] = {"http://evil.example/phish", "http://127.0.0.1:1/", "https://127.0.0.1/",
                                "file:///etc/passwd", "javascript:alert(1)", "x-scheme-handler://run"};
  for (const std::string& other : others) EXPECT_FALSE(view->FireNavigation(other)) << other;
  EXPECT_EQ(desktopBrowser, (Strings{"http://evil.example/phish", "http://127.0.0.1:1/", "https://127.0.0.1/"}));
  EXPECT_EQ(view->navigations.back(), "HTTP://127.0.0.1:" + std::to_string(site.Port()) + "/x");
}

constexpr char kSeed[] = R"({
  "gifts": [{"item_id": "11", "lipin": "钥匙扣", "price": "2.5", "faddress": "义乌一号仓", "kuadi": "圆通速递"}],
  "accounts": [{"username": "demo", "password": "demo1234", "balance": "100.00", "level": "黄金会员",
                "lipin_in": "11", "address_in": "", "addresses": []}],
  "orders": [{"username": "demo", "order_no": "LP20261231001", "lipin": "钥匙扣", "kuadi": "圆通速递",
              "note_no": "YT7788990011", "rec_name": "刘芳", "rec_mobile": "13812345678",
              "rec_province": "江苏省", "rec_city": "南京市", "rec_district": "鼓楼区",
              "rec_address": "中山北路200号", "rec_zipcode": "3871254490128863", "order_status": "2",
              "minutes_ago": 30}]
})";

// The real engine module in the assembled window, the sandbox platform behind it.
TEST(MemberCentreEngineTest, ExportLinkClickedInTheViewIsSavedWithTheMembersCookies) {
  const std::string module = testing::EngineModulePath();
  if (module.empty()) GTEST_SKIP() << "engine module not built";
  QTemporaryDir runDir;
  ASSERT_TRUE(QDir(runDir.path()).mkdir("config"));
  const std::string seed = S(runDir.filePath("seed.json"));
  std::ofstream(seed, std::ios::binary) << kSeed;
  sandbox::GiftPlatform platform(seed);
  ASSERT_TRUE(platform.Start());
  const std::string host = "http://" + platform.Host();
  // Without the member's session the platform gives its login page, not the table.
  EXPECT_EQ(WebRequestCom({.url = host + "/Order/export/orders.xls", .cookies = ""}).find("LP20261231001"),
            std::string::npos);

  testing::MessageRecorder messages;
  Program program;
  testing::WriteSiteFile(S(runDir.path()), {.host = platform.Host()});
  LoadProgramState(program, RunPathsOf(S(runDir.path())));
  ProgramWindow window(program, RunPathsOf(S(runDir.path())),
                                LoadWebViewFactory(module, {}));
  window.window.show();
  WebView* view = window.memberCentre.MemberCentreView();
  ASSERT_FALSE(IsPlaceholderView(view));
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->Markup().find("您尚未登录") != std::string::npos; }, 30000));

  testing::LogInDemoMember(window);
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->Markup().find("欢迎您，demo") != std::string::npos; }, 30000))
      << view->Markup();
  window.window.Tabs()->setCurrentWidget(window.window.MemberPage());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window.window, 5000));
  int loads = 0;
  view->onPageLoaded = [&] { ++loads; };
  // The order page loaded afresh, its keyboard focus at the top.
  auto openOrderPage = [&]() -> QWidget* {
    const int before = loads;
    view->Navigate(host + "/Order/index.html");
    if (!QTest::qWaitFor([&] { return loads > before && view->Markup().find("导出报表") != std::string::npos; },
                         30000))
      return nullptr;
    // The engine's input widget: the one that the web view forwards its focus to.
    QWidget* input = nullptr;
    for (QWidget* child : view->findChildren<QWidget*>())
      if (child->focusProxy() != nullptr) input = child->focusProxy();
    if (input) input->setFocus();
    return input;
  };
  const struct {
    int tabs;
    const char* path;
    std::string file, offered;
  } links[] = {{1, "/Order/export/orders.xls", "export.xls", "orders.xls"},
               {2, "/Order/report/", "report.xls", "report.xls"}};
  for (const auto& link : links) {
    messages.Clear();
    const std::string target = S(runDir.filePath(Q(link.file)));
    SetNextSaveFileName(target);
    const int requested = platform.RequestCount(link.path);
    // On a busy machine the page may not take keys at once after loading: then it is loaded again.
    for (int attempt = 0; attempt < 3 && platform.RequestCount(link.path) == requested; ++attempt) {
      QWidget* input = openOrderPage();
      ASSERT_NE(input, nullptr);
      for (int i = 0; i < link.tabs; ++i) QTest::keyClick(input, Qt::Key_Tab);
      QTest::keyClick(input, Qt::Key_Return);
      (void)QTest::qWaitFor([&] { return platform.RequestCount(link.path) > requested; }, 5000);  // retried below
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.Texts().empty(); }, 15000)) << link.file;
    EXPECT_EQ(messages.Texts(), Strings{"下载完成"});
    EXPECT_EQ(OfferedNameOf(window.memberCentre), link.offered);
    const std::string saved = FileBytes(target);
    EXPECT_NE(saved.find("<td>LP20261231001</td><td>钥匙扣</td><td>圆通速递</td><td>YT7788990011</td>"),
              std::string::npos)
        << saved;
  }
}

}  // namespace
}  // namespace tessaloy
