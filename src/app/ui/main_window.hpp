#pragma once
// The program's only long-lived window: the business centre and the member-centre web tab.
#include <QWidget>

#include <string>

#include "support/web_view.hpp"

class QCheckBox;
class QComboBox;
class QFileDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;

namespace tessaloy {

struct Program;

class MainWindow : public QWidget {
  Q_OBJECT

 public:
  // Runs the creation steps: caption, remembered login and shop session, member-centre storage and page.
  MainWindow(Program& program, std::string runDirectory, WebViewFactory webViews, QWidget* parent = nullptr);
  ~MainWindow() override;

  // Prepares run directory + "/cookie/" as the member-centre view's cookie and storage folder.
  void PrepareMemberStorage();

  const std::string& RunDirectory() const { return runDirectory_; }

  // The size rules, run on every size change: the address areas grow with the window's outer size.
  void ApplySizeRules();

  // The controls; each one's objectName() is its name in the program ("用户帐号框", ...).
  struct Controls {
    QTabWidget* tabs = nullptr;                  // 业务中心_选择夹
    QWidget* businessPage = nullptr;             // page "业务中心"
    QWidget* memberPage = nullptr;               // page "网页版会员中心"
    QGroupBox* background = nullptr;             // 背景_分组框
    QGroupBox* memberGroup = nullptr;            // 分组框1
    QLabel* userNameCaption = nullptr;           // 标签1
    QLineEdit* userName = nullptr;               // 用户帐号框
    QLabel* passwordCaption = nullptr;           // 标签2
    QLineEdit* password = nullptr;               // 用户密码框
    QPushButton* loginButton = nullptr;          // 登陆按扭
    QCheckBox* rememberPassword = nullptr;       // 记住密码
    QLabel* balanceCaption = nullptr;            // 标签3
    QLabel* balanceLabel = nullptr;              // 标签会员余额
    QLabel* levelCaption = nullptr;              // 标签4
    QLabel* levelLabel = nullptr;                // 标签会员等级
    QGroupBox* shippingGroup = nullptr;          // 分组框2
    QLabel* giftCaption = nullptr;               // 标签5
    QComboBox* giftList = nullptr;               // 礼品列表
    QLabel* senderCaption = nullptr;             // 标签6
    QComboBox* senderAddressList = nullptr;      // 发货地址列表
    QLabel* giftAddressLabel = nullptr;          // 当前选择的礼品地址
    QLabel* giftPriceLabel = nullptr;            // 标签礼品价格
    QGroupBox* functionGroup = nullptr;          // 分组框_功能区
    QPushButton* differentiatorButton = nullptr; // 订单区分器_按钮
    QPushButton* checkButton = nullptr;          // 按钮1
    QPushButton* purchaseButton = nullptr;       // 下单按扭
    QLabel* shopCaption = nullptr;               // 标签7
    QLabel* shopNameLabel = nullptr;             // 店铺名称_标签
    QPushButton* shopLoginButton = nullptr;      // 添加店铺_按扭
    QPushButton* fetchOrdersButton = nullptr;    // 订单获取_按扭1
    QPushButton* bulkShipButton = nullptr;       // 批量发货_按扭
    QGroupBox* receiverArea = nullptr;           // 分组框_收货信息区
    QGroupBox* uncheckedGroup = nullptr;         // 分组框_检测前地址
    QPlainTextEdit* receiverEdit = nullptr;      // 检测前地址_编辑框
    QGroupBox* checkedGroup = nullptr;           // 分组框_检测后地址
    QTreeWidget* checkedList = nullptr;          // 检测后地址_超级列表框
    QGroupBox* differentiatorGroup = nullptr;    // 订单区分器_分组框
    QPlainTextEdit* differentiatorEdit = nullptr;// 订单区分器_编辑框
    QPushButton* differentiateButton = nullptr;  // 区分器_按扭
    WebView* memberCentreView = nullptr;         // 会员中心网页
    WebView* orderFetchView = nullptr;           // 订单获取功能区
    QFileDialog* saveDialog = nullptr;           // 文件下载框_通用框
    QMenu* popupMenu = nullptr;                  // 右键菜单
    QAction* deleteSelectedAction = nullptr;     // its item "删除选中"
  };
  Controls ui;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  Program& program_;
  std::string runDirectory_;
};

}  // namespace tessaloy
