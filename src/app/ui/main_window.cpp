#include "app/ui/main_window.hpp"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QTabWidget>
#include <QTreeWidget>

#include "app/program.hpp"
#include "app/settings.hpp"
#include "app/start_up.hpp"
#include "app/ui/web_view_loader.hpp"

namespace tessaloy {
namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

template <typename Control>
Control* Make(QWidget* parent, const char* name, int left, int top, int width, int height) {
  auto* control = new Control(parent);
  control->setObjectName(QString::fromUtf8(name));
  control->setGeometry(left, top, width, height);
  return control;
}

QGroupBox* Group(QWidget* parent, const char* name, int left, int top, int width, int height,
                 const char* title = "") {
  auto* group = Make<QGroupBox>(parent, name, left, top, width, height);
  group->setTitle(QString::fromUtf8(title));
  return group;
}

QLabel* Label(QWidget* parent, const char* name, int left, int top, int width, int height,
              const char* caption = "") {
  auto* label = Make<QLabel>(parent, name, left, top, width, height);
  label->setText(QString::fromUtf8(caption));
  return label;
}

QPushButton* Button(QWidget* parent, const char* name, int left, int top, int width, int height,
                    const char* caption) {
  auto* button = Make<QPushButton>(parent, name, left, top, width, height);
  button->setText(QString::fromUtf8(caption));
  return button;
}

WebView* View(const WebViewFactory& webViews, QWidget* parent, const char* name, int left, int top, int width,
              int height) {
  WebView* view = webViews ? webViews(parent) : nullptr;
  if (!view) view = NewPlaceholderWebView(parent);
  view->setObjectName(QString::fromUtf8(name));
  view->setGeometry(left, top, width, height);
  return view;
}

}  // namespace

MainWindow::MainWindow(Program& program, std::string runDirectory, WebViewFactory webViews, QWidget* parent)
    : QWidget(parent), program_(program), runDirectory_(std::move(runDirectory)) {
  setObjectName("MainWindow");
  setWindowTitle("Tessaloy");
  move(50, 50);
  resize(804, 602);

  ui.tabs = Make<QTabWidget>(this, "业务中心_选择夹", 0, 0, 802, 576);
  ui.businessPage = new QWidget;
  ui.businessPage->setObjectName("业务中心");
  ui.memberPage = new QWidget;
  ui.memberPage->setObjectName("网页版会员中心");
  ui.tabs->addTab(ui.businessPage, "业务中心");
  ui.tabs->addTab(ui.memberPage, "网页版会员中心");

  QWidget* page = ui.businessPage;
  ui.background = Group(page, "背景_分组框", 0, 20, 800, 530);

  ui.memberGroup = Group(page, "分组框1", 5, 32, 421, 168, "会员信息");
  QWidget* g = ui.memberGroup;
  ui.userNameCaption = Label(g, "标签1", 5, 24, 40, 24, "用户名");
  ui.userName = Make<QLineEdit>(g, "用户帐号框", 45, 24, 272, 24);
  ui.passwordCaption = Label(g, "标签2", 6, 63, 40, 24, "密  码");
  ui.password = Make<QLineEdit>(g, "用户密码框", 45, 64, 272, 27);
  ui.password->setEchoMode(QLineEdit::Password);
  ui.password->setStyleSheet("lineedit-password-character: 42");  // "*"
  ui.loginButton = Button(g, "登陆按扭", 320, 24, 80, 32, "登陆");
  ui.rememberPassword = Make<QCheckBox>(g, "记住密码", 327, 70, 80, 24);
  ui.rememberPassword->setText("记住密码");
  ui.balanceCaption = Label(g, "标签3", 5, 96, 56, 24, "会员余额：");
  ui.balanceLabel = Label(g, "标签会员余额", 61, 96, 80, 24);
  ui.levelCaption = Label(g, "标签4", 5, 128, 56, 24, "会员等级：");
  ui.levelLabel = Label(g, "标签会员等级", 61, 128, 80, 24);

  ui.shippingGroup = Group(page, "分组框2", 8, 216, 416, 136, "发货信息");
  g = ui.shippingGroup;
  ui.giftCaption = Label(g, "标签5", 4, 19, 56, 24, "礼品类型");
  ui.giftList = Make<QComboBox>(g, "礼品列表", 58, 21, 342, 20);
  ui.senderCaption = Label(g, "标签6", 4, 48, 48, 24, "发货地址");
  ui.senderAddressList = Make<QComboBox>(g, "发货地址列表", 59, 50, 338, 20);
  ui.giftAddressLabel = Label(g, "当前选择的礼品地址", 12, 76, 372, 24);
  ui.giftPriceLabel = Label(g, "标签礼品价格", 12, 104, 380, 24);

  ui.functionGroup = Group(page, "分组框_功能区", 7, 368, 417, 176, "功能区");
  g = ui.functionGroup;
  ui.differentiatorButton = Button(g, "订单区分器_按钮", 8, 24, 128, 32, "订单区分器");
  ui.checkButton = Button(g, "按钮1", 144, 24, 144, 32, "检测格式是否正确");
  ui.purchaseButton = Button(g, "下单按扭", 296, 24, 104, 32, "购买当前类型");
  ui.shopCaption = Label(g, "标签7", 17, 74, 56, 24, "淘宝店铺：");
  ui.shopNameLabel = Label(g, "店铺名称_标签", 77, 75, 196, 24);
  ui.shopLoginButton = Button(g, "添加店铺_按扭", 282, 71, 59, 28, "店铺登陆");
  ui.fetchOrdersButton = Button(g, "订单获取_按扭1", 347, 72, 59, 28, "订单获取");
  ui.bulkShipButton = Button(g, "批量发货_按扭", 345, 104, 64, 24, "批量发货");

  ui.receiverArea = Group(page, "分组框_收货信息区", 429, 33, 363, 511, "收货信息区格式(姓名,手机，省 市 县区 地址，邮编)");
  ui.uncheckedGroup = Group(page, "分组框_检测前地址", 432, 48, 352, 232, "检测前地址");
  ui.receiverEdit = Make<QPlainTextEdit>(ui.uncheckedGroup, "检测前地址_编辑框", 5, 20, 336, 204);
  ui.checkedGroup = Group(page, "分组框_检测后地址", 432, 280, 352, 256, "检测后地址");
  ui.checkedList = Make<QTreeWidget>(ui.checkedGroup, "检测后地址_超级列表框", 5, 20, 336, 228);
  ui.checkedList->setRootIsDecorated(false);  // a report list, not a tree

  ui.differentiatorGroup =
      Group(page, "订单区分器_分组框", 456, 56, 296, 208, "订单区分器（在下面输入需要下单的订单号)");
  ui.differentiatorEdit = Make<QPlainTextEdit>(ui.differentiatorGroup, "订单区分器_编辑框", 8, 24, 280, 152);
  ui.differentiateButton = Button(ui.differentiatorGroup, "区分器_按扭", 94, 179, 80, 24, "确认区分");
  ui.differentiatorGroup->hide();

  ui.memberCentreView = View(webViews, ui.memberPage, "会员中心网页", 0, 24, 792, 472);
  ui.orderFetchView = View(webViews, ui.memberPage, "订单获取功能区", 0, 24, 800, 480);
  ui.orderFetchView->hide();

  ui.saveDialog = new QFileDialog(ui.memberPage);
  ui.saveDialog->setObjectName("文件下载框_通用框");
  ui.saveDialog->setWindowTitle("文件保存");
  ui.saveDialog->setNameFilters({"表格文件(*.xls)", "所有文件(*.*)"});
  ui.saveDialog->setDefaultSuffix("xls");
  ui.saveDialog->setAcceptMode(QFileDialog::AcceptSave);
  ui.saveDialog->setFileMode(QFileDialog::AnyFile);

  ui.popupMenu = new QMenu("右键菜单", this);
  ui.popupMenu->setObjectName("右键菜单");
  ui.deleteSelectedAction = ui.popupMenu->addAction("删除选中");

  // Creation: caption, remembered login, maximised, member storage, shop session, the site's home page.
  setWindowTitle(Q("Marrowin--" + program_.siteProfile.SiteName() + " 当前版本:1.8"));
  const RememberedLogin login = ReadRememberedLogin(runDirectory_);
  ui.rememberPassword->setChecked(login.rememberPassword);
  ui.userName->setText(Q(login.loginName));
  ui.password->setText(Q(login.password));
  setWindowState(windowState() | Qt::WindowMaximized);
  PrepareMemberStorage();
  const ShopSession stored = ReadShopSession(runDirectory_);
  program_.shop.shopName = stored.shopName;
  program_.shop.logisticsCookie = stored.logisticsCookie;
  program_.shop.tradeCookie = stored.tradeCookie;
  ui.shopNameLabel->setText(Q(program_.shop.shopName));
  ui.memberCentreView->Navigate("http://" + program_.siteProfile.Host());
}

MainWindow::~MainWindow() = default;

void MainWindow::PrepareMemberStorage() {
  const std::string folder = MemberStorageFolder(runDirectory_);
  ui.memberCentreView->SetCookieFolder(folder);
  ui.memberCentreView->SetLocalStorageFolder(folder);
}

void MainWindow::ApplySizeRules() {
  const QRect outer = frameGeometry();
  const auto setWidth = [](QWidget* w, int width) { w->resize(width, w->height()); };
  const auto setHeight = [](QWidget* w, int height) { w->resize(w->width(), height); };

  setWidth(ui.tabs, outer.width());
  setHeight(ui.tabs, outer.height());
  setWidth(ui.background, ui.tabs->width());
  setHeight(ui.background, ui.tabs->height() - 40);
  setWidth(ui.receiverArea, ui.tabs->width() - 440);
  setHeight(ui.receiverArea, ui.tabs->height() - 65);
  setWidth(ui.uncheckedGroup, ui.receiverArea->width() - 10);
  setHeight(ui.uncheckedGroup, ui.receiverArea->height() / 2 - 15);
  ui.checkedGroup->move(ui.checkedGroup->x(), ui.uncheckedGroup->height() + 40);
  setWidth(ui.checkedGroup, ui.receiverArea->width() - 10);
  setHeight(ui.checkedGroup, ui.receiverArea->height() / 2 - 15);
  setWidth(ui.receiverEdit, ui.uncheckedGroup->width() - 10);
  setHeight(ui.receiverEdit, ui.uncheckedGroup->height() - 25);
  setWidth(ui.checkedList, ui.checkedGroup->width() - 10);
  setHeight(ui.checkedList, ui.checkedGroup->height() - 25);
  setWidth(ui.memberCentreView, ui.tabs->width() - 20);
  setHeight(ui.memberCentreView, ui.tabs->height() - 20);
  setWidth(ui.orderFetchView, ui.tabs->width() - 20);
  setHeight(ui.orderFetchView, ui.tabs->height() - 20);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  ApplySizeRules();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // Closing the main window ends the program; every setting was written when it changed.
  event->accept();
  QCoreApplication::quit();
}

}  // namespace tessaloy
