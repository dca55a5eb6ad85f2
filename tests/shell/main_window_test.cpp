// The main window as main builds it: the shell, its pages and every room's panel in them.
#include "shell/main_window.hpp"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "app/program.hpp"
#include "app/program_state.hpp"
#include "settings/settings.hpp"
#include "shell/program_window.hpp"
#include "testing/qt/fake_web_view.hpp"
#include "testing/test_names.hpp"
#include "widgets/qt_text.hpp"
#include "widgets/web_view_loader.hpp"

namespace tessaloy {
namespace {

using testing::FakeWebView;
using testing::FakeWebViewFactory;

class MainWindowTest : public ::testing::Test {
 protected:
  ScratchDir run;
  Program program;
  FakeWebViewFactory views;

  // As a run starts: the program's state from the run directory, then the window.
  std::unique_ptr<ProgramWindow> Open(const std::string& runDirectory) {
    LoadProgramState(program, RunPathsOf(runDirectory));
    return std::make_unique<ProgramWindow>(program, RunPathsOf(runDirectory), views.Factory());
  }
  std::unique_ptr<ProgramWindow> Open() { return Open(run.path()); }

  static FakeWebView* Fake(WebView* view) { return dynamic_cast<FakeWebView*>(view); }
};

// The named controls the checks below look at, found in the window by their names.
struct Named {
  explicit Named(const ProgramWindow& w)
      : tabs(w.Find<QTabWidget>("业务中心_选择夹")),
        businessPage(w.Find("业务中心")),
        memberPage(w.Find("网页版会员中心")),
        background(w.Find("背景_分组框")),
        memberGroup(w.Find("分组框1")),
        userName(w.Find<QLineEdit>("用户帐号框")),
        password(w.Find<QLineEdit>("用户密码框")),
        rememberPassword(w.Find<QCheckBox>("记住密码")),
        giftList(w.Find<QComboBox>("礼品列表")),
        senderAddressList(w.Find<QComboBox>("发货地址列表")),
        functionGroup(w.Find("分组框_功能区")),
        shopNameLabel(w.Find<QLabel>("店铺名称_标签")),
        receiverArea(w.Find("分组框_收货信息区")),
        uncheckedGroup(w.Find("分组框_检测前地址")),
        receiverEdit(w.Find<QPlainTextEdit>("检测前地址_编辑框")),
        checkedGroup(w.Find("分组框_检测后地址")),
        checkedList(w.Find<QTreeWidget>("检测后地址_超级列表框")),
        differentiatorEdit(w.Find<QPlainTextEdit>("订单区分器_编辑框")),
        memberCentreView(w.Find<WebView>("会员中心网页")),
        orderFetchView(w.Find<WebView>("订单获取功能区")) {}
  QTabWidget* tabs;
  QWidget* businessPage;
  QWidget* memberPage;
  QWidget* background;
  QWidget* memberGroup;
  QLineEdit* userName;
  QLineEdit* password;
  QCheckBox* rememberPassword;
  QComboBox* giftList;
  QComboBox* senderAddressList;
  QWidget* functionGroup;
  QLabel* shopNameLabel;
  QWidget* receiverArea;
  QWidget* uncheckedGroup;
  QPlainTextEdit* receiverEdit;
  QWidget* checkedGroup;
  QTreeWidget* checkedList;
  QPlainTextEdit* differentiatorEdit;
  WebView* memberCentreView;
  WebView* orderFetchView;
};

struct ControlRow {
  const char* name;
  const char* parent;
  QRect place;
  const char* text;  // caption, title or text; nullptr when the control has none to check
  bool visible = true;
};

QString TextOf(QWidget* w) {
  if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
  return {};
}

TEST_F(MainWindowTest, EveryControlHasItsNameParentPlaceAndCaption) {
  const ControlRow rows[] = {
      {"背景_分组框", "业务中心", {0, 20, 800, 530}, ""},
      {"分组框1", "业务中心", {5, 32, 421, 168}, "会员信息"},
      {"标签1", "分组框1", {5, 24, 40, 24}, "用户名"},
      {"用户帐号框", "分组框1", {45, 24, 272, 24}, nullptr},
      {"标签2", "分组框1", {6, 63, 40, 24}, "密  码"},
      {"用户密码框", "分组框1", {45, 64, 272, 27}, nullptr},
      {"登陆按扭", "分组框1", {320, 24, 80, 32}, "登陆"},
      {"记住密码", "分组框1", {327, 70, 80, 24}, "记住密码"},
      {"标签3", "分组框1", {5, 96, 56, 24}, "会员余额："},
      {"标签会员余额", "分组框1", {61, 96, 80, 24}, ""},
      {"标签4", "分组框1", {5, 128, 56, 24}, "会员等级："},
      {"标签会员等级", "分组框1", {61, 128, 80, 24}, ""},
      {"分组框2", "业务中心", {8, 216, 416, 136}, "发货信息"},
      {"标签5", "分组框2", {4, 19, 56, 24}, "礼品类型"},
      {"礼品列表", "分组框2", {58, 21, 342, 20}, nullptr},
      {"标签6", "分组框2", {4, 48, 48, 24}, "发货地址"},
      {"发货地址列表", "分组框2", {59, 50, 338, 20}, nullptr},
      {"当前选择的礼品地址", "分组框2", {12, 76, 372, 24}, ""},
      {"标签礼品价格", "分组框2", {12, 104, 380, 24}, ""},
      {"分组框_功能区", "业务中心", {7, 368, 417, 176}, "功能区"},
      {"订单区分器_按钮", "分组框_功能区", {8, 24, 128, 32}, "订单区分器"},
      {"按钮1", "分组框_功能区", {144, 24, 144, 32}, "检测格式是否正确"},
      {"下单按扭", "分组框_功能区", {296, 24, 104, 32}, "购买当前类型"},
      {"标签7", "分组框_功能区", {17, 74, 56, 24}, "淘宝店铺："},
      {"店铺名称_标签", "分组框_功能区", {77, 75, 196, 24}, ""},
      {"店铺列表_按扭", "分组框_功能区", {249, 74, 26, 26}, "▾"},
      {"添加店铺_按扭", "分组框_功能区", {282, 71, 59, 28}, "店铺登陆"},
      {"订单获取_按扭1", "分组框_功能区", {347, 72, 59, 28}, "订单获取"},
      {"批量发货_按扭", "分组框_功能区", {345, 104, 64, 24}, "批量发货"},
      {"分组框_收货信息区", "业务中心", {429, 33, 363, 511}, "收货信息区格式(姓名,手机，省 市 县区 地址，邮编)"},
      {"分组框_检测前地址", "业务中心", {432, 48, 352, 232}, "检测前地址"},
      {"检测前地址_编辑框", "分组框_检测前地址", {5, 20, 336, 204}, nullptr},
      {"分组框_检测后地址", "业务中心", {432, 280, 352, 256}, "检测后地址"},
      {"检测后地址_超级列表框", "分组框_检测后地址", {5, 20, 336, 228}, nullptr},
      {"订单区分器_分组框", "业务中心", {456, 56, 296, 208}, "订单区分器（在下面输入需要下单的订单号)", false},
      {"订单区分器_编辑框", "订单区分器_分组框", {8, 24, 280, 152}, nullptr},
      {"区分器_按扭", "订单区分器_分组框", {94, 179, 80, 24}, "确认区分"},
      {"会员中心网页", "网页版会员中心", {0, 24, 792, 472}, nullptr},
      {"订单获取功能区", "网页版会员中心", {0, 24, 800, 480}, nullptr, false},
  };
  auto window = Open();
  for (const ControlRow& row : rows) {
    SCOPED_TRACE(row.name);
    auto* control = window->Find(row.name);
    ASSERT_NE(control, nullptr);
    ASSERT_NE(control->parentWidget(), nullptr);
    EXPECT_EQ(control->parentWidget()->objectName(), Q(row.parent));
    EXPECT_EQ(control->geometry(), row.place);
    if (row.text) {
      EXPECT_EQ(TextOf(control), Q(row.text));
    }
    EXPECT_EQ(!control->isHidden(), row.visible);
  }

  const Named ui(*window);
  ASSERT_NE(ui.tabs, nullptr);
  EXPECT_EQ(ui.tabs->parentWidget(), &window->window);
  EXPECT_EQ(window->window.Tabs(), ui.tabs);
  EXPECT_EQ(ui.tabs->geometry(), QRect(0, 0, 802, 576));
  ASSERT_EQ(ui.tabs->count(), 2);
  EXPECT_EQ(ui.tabs->tabText(0), Q("业务中心"));
  EXPECT_EQ(ui.tabs->tabText(1), Q("网页版会员中心"));
  EXPECT_EQ(ui.businessPage->parentWidget(), ui.tabs->widget(0));
  EXPECT_EQ(ui.memberPage->parentWidget(), ui.tabs->widget(1));
  EXPECT_EQ(window->window.BusinessPage(), ui.businessPage);
  EXPECT_EQ(window->window.MemberPage(), ui.memberPage);
  EXPECT_EQ(ui.password->echoMode(), QLineEdit::Password);
  EXPECT_EQ(ui.password->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, ui.password), '*');
  EXPECT_EQ(ui.userName->echoMode(), QLineEdit::Normal);

  // The hooks of the rooms point at the named controls.
  EXPECT_EQ(window->businessCentre.ShopArea(), ui.functionGroup);
  EXPECT_EQ(window->memberCentre.MemberCentreView(), ui.memberCentreView);
  EXPECT_EQ(window->memberCentre.OrderFetchView(), ui.orderFetchView);
  EXPECT_EQ(window->shopPanel.ShopLoginButton(), window->Find("添加店铺_按扭"));
  EXPECT_EQ(window->shopPanel.FetchOrdersButton(), window->Find("订单获取_按扭1"));

  // Shown and laid out, the controls on a page stand where the table puts them in the tab control's own
  // coordinates, below the tab bar's top edge and not below Qt's page, whatever the height of its tab bar.
  window->window.setWindowState(Qt::WindowNoState);
  window->window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window->window));
  QTabWidget* tabs = window->window.Tabs();
  ASSERT_GT(tabs->widget(0)->mapTo(tabs, QPoint(0, 0)).y(), 0);  // Qt's page does start below the tab bar
  for (const ControlRow& row : rows) {
    auto* control = window->Find(row.name);
    const std::string parent = S(control->parentWidget()->objectName());
    if (parent != "业务中心" && parent != "网页版会员中心") continue;
    if (std::string(row.name) == "分组框_检测后地址") continue;  // its top follows the size rules
    EXPECT_EQ(control->mapTo(tabs, QPoint(0, 0)), row.place.topLeft()) << row.name;
  }
}

TEST_F(MainWindowTest, SaveDialogAndPopupMenu) {
  auto window = Open();
  QFileDialog* dialog = window->Find<QFileDialog>("文件下载框_通用框");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog, window->memberCentre.SaveDialog());
  EXPECT_EQ(dialog->parentWidget()->objectName(), Q("网页版会员中心"));
  EXPECT_EQ(dialog->windowTitle(), Q("文件保存"));
  EXPECT_EQ(dialog->nameFilters(), QStringList({Q("表格文件(*.xls)"), Q("所有文件(*.*)")}));
  EXPECT_EQ(dialog->defaultSuffix(), Q("xls"));
  EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
  EXPECT_FALSE(dialog->isVisible());

  QMenu* menu = window->Find<QMenu>("右键菜单");
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->parentWidget(), &window->window);
  EXPECT_EQ(menu->title(), Q("右键菜单"));
  ASSERT_EQ(menu->actions().size(), 2);
  EXPECT_EQ(menu->actions().front()->text(), Q("删除选中"));
  EXPECT_EQ(menu->actions().back()->text(), Q("导出"));
}

TEST_F(MainWindowTest, CreationWithoutSettingsFiles) {
  auto window = Open();
  const Named ui(*window);
  EXPECT_EQ(window->window.windowTitle(), Q("Marrowin--礼品云仓 当前版本:1.8"));
  EXPECT_TRUE(ui.rememberPassword->isChecked());
  EXPECT_EQ(ui.userName->text(), "");
  EXPECT_EQ(ui.password->text(), "");
  EXPECT_EQ(ui.shopNameLabel->text(), "");
  EXPECT_EQ(program.shop.logisticsCookie, "");
  EXPECT_EQ(program.shop.tradeCookie, "");
  EXPECT_TRUE(window->window.windowState() & Qt::WindowMaximized);

  FakeWebView* member = Fake(ui.memberCentreView);
  ASSERT_NE(member, nullptr);
  const std::string folder = run.path() + "/cookie/";
  EXPECT_EQ(member->calls, (std::vector<std::string>{"SetCookieFolder " + folder, "SetLocalStorageFolder " + folder,
                                                     "Navigate http://127.0.0.1:18080"}));
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_TRUE(Fake(ui.orderFetchView)->calls.empty());
  // Nothing is written by opening the window.
  EXPECT_FALSE(Exists(RunPathsOf(run.path()).shopFile));
  EXPECT_FALSE(Exists(RunPathsOf(run.path()).loginFile));
}

TEST_F(MainWindowTest, CreationRestoresTheRememberedLoginAndShopSession) {
  std::filesystem::create_directories(run / "config");
  ASSERT_TRUE(WriteRememberedLogin(RunPathsOf(run.path()).loginFile, true, "demo", "demo1234"));
  ASSERT_TRUE(WriteShopLogin(RunPathsOf(run.path()).shopFile, "lc=1; sid=2", "演示小店"));
  ASSERT_TRUE(WriteTradeCookie(RunPathsOf(run.path()).shopFile, "tc=3"));
  auto window = Open();
  Named ui(*window);
  EXPECT_TRUE(ui.rememberPassword->isChecked());
  EXPECT_EQ(ui.userName->text(), "demo");
  EXPECT_EQ(ui.password->text(), "demo1234");
  EXPECT_EQ(ui.shopNameLabel->text(), Q("演示小店"));
  EXPECT_EQ(program.shop.logisticsCookie, "lc=1; sid=2");
  EXPECT_EQ(program.shop.tradeCookie, "tc=3");

  ASSERT_TRUE(WriteRememberedLogin(RunPathsOf(run.path()).loginFile, false, "demo", "demo1234"));
  window = Open();
  ui = Named(*window);
  EXPECT_FALSE(ui.rememberPassword->isChecked());
  EXPECT_EQ(ui.userName->text(), "");
  EXPECT_EQ(ui.password->text(), "");
}

TEST_F(MainWindowTest, CaptionWithAnEmptySiteName) {
  LoadProgramState(program, RunPathsOf(run.path()));
  program.siteProfile = SiteProfile("h", "");
  EXPECT_EQ(ProgramWindow(program, RunPathsOf(run.path()), views.Factory()).window.windowTitle(),
            Q("Marrowin-- 当前版本:1.8"));
}

TEST_F(MainWindowTest, MemberStorageCanBePreparedAgain) {
  auto window = Open();
  WriteFile(run / "cookie/Cookies", "kept");
  window->memberCentre.PrepareMemberStorage();
  EXPECT_EQ(FileBytes(run / "cookie/Cookies"), "kept");
  EXPECT_EQ(Fake(window->memberCentre.MemberCentreView())->cookieFolders.size(), 2u);
}

// Bad input around the window: it still opens with the defaults, and no file it found is changed.
TEST_F(MainWindowTest, OpensWithBadSettingsFilesAndFolders) {
  struct Case {
    const char* name;
    std::function<void(const ScratchDir&)> prepare;
    std::string subfolder;  // run directory below the scratch folder
  };
  std::string garbage;
  for (int i = 0; i < 3000; ++i) garbage += static_cast<char>((i * 37) & 0xFF);
  const Case cases[] = {
      {"garbage settings files",
       [&](const ScratchDir& r) {
         std::filesystem::create_directories(r / "config");
         WriteFile(r / "Config.ini", garbage);
         WriteFile(r / "config/Config.ini", garbage);
       },
       ""},
      {"settings files that are folders",
       [](const ScratchDir& r) {
         std::filesystem::create_directories(r / "Config.ini");
         std::filesystem::create_directories(r / "config/Config.ini");
       },
       ""},
      {"config is a file",
       [](const ScratchDir& r) { WriteFile(r / "config", "[Login]\nLoginName=x\n"); },
       ""},
      {"cookie is a file", [](const ScratchDir& r) { WriteFile(r / "cookie", "c"); }, ""},
      {"run directory cannot hold anything", [](const ScratchDir& r) { WriteFile(r / "file", "f"); }, "/file/run"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir fresh;
    c.prepare(fresh);
    std::vector<std::pair<std::string, std::string>> before;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(fresh.path()))
      if (entry.is_regular_file()) before.emplace_back(entry.path().string(), FileBytes(entry.path().string()));

    auto window = Open(fresh.path() + c.subfolder);
    window->window.show();
    EXPECT_TRUE(window->window.isVisible());
    const Named ui(*window);
    EXPECT_TRUE(ui.rememberPassword->isChecked());
    EXPECT_EQ(ui.userName->text(), "");
    EXPECT_EQ(ui.shopNameLabel->text(), "");
    EXPECT_EQ(Fake(ui.memberCentreView)->navigations, std::vector<std::string>{"http://127.0.0.1:18080"});
    for (const auto& [path, bytes] : before) EXPECT_EQ(FileBytes(path), bytes) << path;
  }
}

TEST_F(MainWindowTest, EmptyOrDamagedEngineGivesPlaceholderViews) {
  const std::pair<const char*, std::string> engines[] = {{"empty", ""}, {"damaged", "\x7F" "ELF garbage"}};
  for (const auto& [name, bytes] : engines) {
    SCOPED_TRACE(name);
    WriteFile(run / "node.dll", bytes);
    LoadProgramState(program, RunPathsOf(run.path()));
    ProgramWindow window(program, RunPathsOf(run.path()), LoadWebViewFactory(RunPathsOf(run.path()).engineFile, {}));
    window.window.show();
    EXPECT_TRUE(window.window.isVisible());
    const Named ui(window);
    ASSERT_NE(ui.memberCentreView, nullptr);
    EXPECT_TRUE(IsPlaceholderView(ui.memberCentreView));
    EXPECT_TRUE(IsPlaceholderView(ui.orderFetchView));
    EXPECT_EQ(FileBytes(run / "node.dll"), bytes);
  }
}

// W and H are the outer size; every other value comes from the control set just before.
struct SizeCase {
  int w, h;
  QSize tab, background, receiverArea, unchecked, checked, receiverEdit, checkedList, views;
  int checkedTop;
};

TEST_F(MainWindowTest, SizeRules) {
  const SizeCase cases[] = {
      {804, 602, {804, 602}, {804, 562}, {364, 537}, {354, 253}, {354, 253}, {344, 228}, {344, 228}, {784, 582}, 293},
      // The receiver area 511 high: 255.5 - 15 is cut to 240.
      {1000, 576, {1000, 576}, {1000, 536}, {560, 511}, {550, 240}, {550, 240}, {540, 215}, {540, 215}, {980, 556}, 280},
      {1366, 768, {1366, 768}, {1366, 728}, {926, 703}, {916, 336}, {916, 336}, {906, 311}, {906, 311}, {1346, 748}, 376},
      // Too small for the rules: nothing below zero, nothing clamped upwards.
      {300, 100, {300, 100}, {300, 60}, {0, 35}, {0, 2}, {0, 2}, {0, 0}, {0, 0}, {280, 80}, 42},
  };
  auto opened = Open();
  MainWindow* window = &opened->window;
  const Named ui(*opened);
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    const QSize frame = window->frameGeometry().size() - window->size();
    window->resize(QSize(c.w, c.h) - frame);
    ASSERT_EQ(window->frameGeometry().size(), QSize(c.w, c.h));
    window->ApplySizeRules();
    EXPECT_EQ(ui.tabs->size(), c.tab);
    EXPECT_EQ(ui.background->size(), c.background);
    EXPECT_EQ(ui.receiverArea->size(), c.receiverArea);
    EXPECT_EQ(ui.uncheckedGroup->size(), c.unchecked);
    EXPECT_EQ(ui.checkedGroup->size(), c.checked);
    EXPECT_EQ(ui.checkedGroup->pos(), QPoint(432, c.checkedTop));
    EXPECT_EQ(ui.receiverEdit->size(), c.receiverEdit);
    EXPECT_EQ(ui.checkedList->size(), c.checkedList);
    EXPECT_EQ(ui.memberCentreView->size(), c.views);
    EXPECT_EQ(ui.orderFetchView->size(), c.views);
    // Left edges never move; the groups on the left keep their place and size.
    EXPECT_EQ(ui.receiverArea->pos(), QPoint(429, 33));
    EXPECT_EQ(ui.uncheckedGroup->pos(), QPoint(432, 48));
    EXPECT_EQ(ui.memberGroup->geometry(), QRect(5, 32, 421, 168));
    EXPECT_EQ(ui.functionGroup->geometry(), QRect(7, 368, 417, 176));
  }
}

TEST_F(MainWindowTest, RulesRunOnShowingMaximisedAndOnEveryResize) {
  auto opened = Open();
  MainWindow* window = &opened->window;
  const Named ui(*opened);
  window->show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return ui.tabs->size() == window->frameGeometry().size(); }, 3000));
  EXPECT_TRUE(window->windowState() & Qt::WindowMaximized);

  window->setWindowState(Qt::WindowNoState);
  window->resize(1000, 576);
  ASSERT_TRUE(QTest::qWaitFor([&] { return ui.tabs->size() == window->frameGeometry().size(); }, 3000));
  EXPECT_EQ(ui.receiverArea->height(), window->frameGeometry().height() - 65);
  EXPECT_EQ(ui.uncheckedGroup->height(), ui.receiverArea->height() / 2 - 15);
}

// The part of a page that its scroll bars leave in view, in the page's coordinates.
QRect ShownPart(QWidget* page) {
  QRect shown = page->rect();
  for (QScrollBar* bar : page->findChildren<QScrollBar*>(Qt::FindDirectChildrenOnly)) {
    if (bar->isHidden()) continue;
    if (bar->orientation() == Qt::Vertical) shown.setRight(bar->x() - 1);
    else shown.setBottom(bar->y() - 1);
  }
  return shown;
}

QScrollBar* PageBar(QWidget* page, Qt::Orientation orientation) {
  for (QScrollBar* bar : page->findChildren<QScrollBar*>(Qt::FindDirectChildrenOnly))
    if (bar->orientation() == orientation) return bar;
  return nullptr;
}

TEST_F(MainWindowTest, ASmallWindowScrollsTheBusinessPageAndTheRulesStillFollowTheTab) {
  auto opened = Open();
  MainWindow* window = &opened->window;
  const Named ui(*opened);
  window->setWindowState(Qt::WindowNoState);
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  QWidget* page = ui.tabs->widget(0);
  QScrollBar* vertical = PageBar(page, Qt::Vertical);
  QScrollBar* horizontal = PageBar(page, Qt::Horizontal);
  ASSERT_NE(vertical, nullptr);
  ASSERT_NE(horizontal, nullptr);
  QWidget* bulkShip = opened->Find("批量发货_按扭");
  const auto inView = [&](QWidget* control) {
    return ShownPart(page).contains(QRect(control->mapTo(page, QPoint(0, 0)), control->size()));
  };

  // At the size it was laid out for, nothing scrolls.
  window->resize(QSize(804, 602) - (window->frameGeometry().size() - window->size()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return ui.tabs->size() == window->frameGeometry().size(); }, 3000));
  EXPECT_TRUE(vertical->isHidden());
  EXPECT_TRUE(horizontal->isHidden());
  EXPECT_TRUE(inView(bulkShip));

  window->resize(500, 350);
  ASSERT_TRUE(QTest::qWaitFor([&] { return ui.tabs->size() == window->frameGeometry().size(); }, 3000));
  ASSERT_FALSE(vertical->isHidden());
  EXPECT_TRUE(horizontal->isHidden());  // the left groups fit across; the right ones follow the rules
  EXPECT_FALSE(inView(bulkShip));
  // The size rules clamp nothing: they still follow the tab control, not the scrolled extent.
  EXPECT_EQ(ui.receiverArea->width(), ui.tabs->width() - 440);
  EXPECT_EQ(ui.receiverArea->height(), ui.tabs->height() - 65);

  // The wheel that reaches the page (from a control that does not scroll itself) scrolls it.
  const QPointF at(200, 200);
  QWheelEvent wheel(at, page->mapToGlobal(at), QPoint(), QPoint(0, -120 * 3), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(page, &wheel);
  EXPECT_GT(vertical->value(), 0);
  vertical->setValue(vertical->maximum());
  EXPECT_TRUE(inView(bulkShip));
  EXPECT_TRUE(inView(ui.functionGroup));
  // Scrolled, the controls keep their places on the page's surface.
  EXPECT_EQ(ui.functionGroup->geometry(), QRect(7, 368, 417, 176));

  // Large again, the page shows from its top and the bars go.
  window->resize(1000, 700);
  ASSERT_TRUE(QTest::qWaitFor([&] { return ui.tabs->size() == window->frameGeometry().size(); }, 3000));
  EXPECT_TRUE(vertical->isHidden());
  EXPECT_EQ(ui.businessPage->mapTo(ui.tabs, QPoint(0, 0)), QPoint(0, 0));
}

TEST_F(MainWindowTest, TheDifferentiatorPanelCoversTheReceiverBoxAndLabelsShowPlainText) {
  program.shop.shopName = "<h1 style=color:red>演示小店</h1><img src=x>";
  std::filesystem::create_directories(run / "config");
  ASSERT_TRUE(WriteShopLogin(RunPathsOf(run.path()).shopFile, "lc=1", program.shop.shopName));
  auto opened = Open();
  const Named ui(*opened);
  opened->window.setWindowState(Qt::WindowNoState);
  opened->window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&opened->window));
  ui.receiverEdit->setPlainText("张三,13800000000,浙江省 杭州市 西湖区 文三路1号,310000");
  QTest::mouseClick(opened->Find<QPushButton>("订单区分器_按钮"), Qt::LeftButton);
  QWidget* panel = opened->Find("订单区分器_分组框");
  ASSERT_TRUE(panel->isVisible());
  // A point of the panel that none of its own controls covers, over the receiver box.
  const QPoint free(4, 190);
  ASSERT_EQ(panel->childAt(free), nullptr);
  const QPoint onPage = panel->mapTo(ui.businessPage, free);
  ASSERT_TRUE(ui.receiverEdit->geometry().contains(ui.receiverEdit->parentWidget()->mapFrom(ui.businessPage, onPage)));
  const QColor painted = ui.businessPage->grab(QRect(onPage, QSize(1, 1))).toImage().pixelColor(0, 0);
  EXPECT_NE(painted, ui.receiverEdit->palette().color(QPalette::Base));

  // Every label shows its text as it stands: a shop name with markup does not restyle the window.
  EXPECT_EQ(ui.shopNameLabel->text(), Q(program.shop.shopName));
  for (QLabel* label : opened->window.findChildren<QLabel*>()) {
    if (label->window() != &opened->window) continue;  // the save dialog's own
    EXPECT_EQ(label->textFormat(), Qt::PlainText) << S(label->objectName());
  }
}

TEST_F(MainWindowTest, ClosingTheWindowEndsTheProgram) {
  auto opened = Open();
  MainWindow* window = &opened->window;
  window->show();
  QTimer::singleShot(0, window, [&] { window->close(); });
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(2); });
  guard.start(5000);
  EXPECT_EQ(QApplication::exec(), 0);  // 2 would mean the close did not end the loop
  EXPECT_FALSE(window->isVisible());
}

}  // namespace
}  // namespace tessaloy
