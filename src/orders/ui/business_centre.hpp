#pragma once
// The business-centre tab: its groups and controls, and their handlers (login, gifts and addresses,
// receiver check, differentiator, purchase and the checked-address list).
#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "orders/checked_address_list.hpp"
#include "orders/purchase.hpp"
#include "support/receiver_box.hpp"

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSize;
class QTimer;
class QTreeWidget;
class QWidget;

namespace tessaloy {

class MemberClient;
class PresentOrders;
struct MemberLists;

// The files of the run directory the business centre reads and writes.
struct BusinessCentreFiles {
  std::string loginFile;  // the remembered member login
  std::string ledger;     // the purchase ledger
  std::string receivers;  // the receiver box's lines, kept for the next start; empty: not kept
};

// What the business centre asks of other rooms; main wires these.
struct BusinessCentreLinks {
  std::function<void()> memberLoggedIn;    // the platform accepted the member: the member centre signs in too
  std::function<void()> purchasePlaced;    // the platform placed an order: pages showing the balance are old
  // 批量发货_按扭 (nothing bought), and after a placed order with what it bought
  std::function<void(std::optional<PlacedPurchase>)> openBulkShipping;
};

class BusinessCentre : public QObject {
  Q_OBJECT

 public:
  // Builds the controls into the page, restores the remembered login and the receiver lines the last run
  // left, and connects the handlers.
  BusinessCentre(QWidget* page, MemberClient& memberClient, MemberLists& lists, BusinessCentreFiles files,
                 BusinessCentreLinks links = {});
  ~BusinessCentre() override;  // keeps the receiver lines of a change not yet written

  // 分组框_功能区, where the shop panel places its controls.
  QWidget* ShopArea() const;
  // 检测前地址_编辑框 as the shop's order fetch fills it: the order numbers present (asked from the fetch's
  // own thread), a line appended at the end or before an unfinished last line, and the controls that
  // rewrite the box off while a fetch runs.
  ReceiverBox ReceiverBoxHooks() const;

  // The address areas grow with the tab control; the groups on the left keep their place.
  void ApplySizeRules(const QSize& tabSize);

  // The handlers, each run by its control (public so that benchmarks can run one directly).
  void Login();                 // 登陆按扭
  void CheckAddresses();        // 按钮1 and the differentiator
  void RefreshGiftPrice();      // 礼品列表 selection, after a check and after a deletion
  void ToggleDifferentiator();  // 订单区分器_按钮
  void DifferentiateOrders();   // 区分器_按扭
  void PurchaseGifts();         // 下单按扭
  void InvertChecks();          // header of column 0
  void DeleteSelectedRows();    // pop-up menu item "删除选中"
  void ExportCheckedList();     // pop-up menu item "导出"
  void RecogniseReceivers();    // "识别地址" on the receiver box (its pop-up menu, Ctrl+R)

 private:
  void BuildControls(QWidget* page);
  void LoadGifts(bool sameMember);  // sameMember: the boxes hold this member's lists
  void LoadSenderAddresses(bool sameMember);
  void RefreshBalance();  // after a placed order
  void OpenBulkShipping(std::optional<PlacedPurchase> purchase = std::nullopt);
  void AddExportAndRecognition();
  void ShowReceiverMenu(const QPoint& at);
  void ReceiverTextChanged();
  void KeepReceiverText();  // config/receivers.txt, at once
  void ShowCheckedRows();   // 检测后地址_超级列表框 anew from checkedRows_
  void ShowChecks();        // only the check marks of checkedRows_

  // Each one's objectName() is its name in the program ("用户帐号框", ...).
  struct Controls {
    QGroupBox* background = nullptr;             // 背景_分组框
    QGroupBox* memberGroup = nullptr;            // 分组框1
    QLineEdit* userName = nullptr;               // 用户帐号框
    QLineEdit* password = nullptr;               // 用户密码框
    QPushButton* loginButton = nullptr;          // 登陆按扭
    QCheckBox* rememberPassword = nullptr;       // 记住密码
    QLabel* balanceLabel = nullptr;              // 标签会员余额
    QLabel* levelLabel = nullptr;                // 标签会员等级
    QGroupBox* shippingGroup = nullptr;          // 分组框2
    QComboBox* giftList = nullptr;               // 礼品列表
    QComboBox* senderAddressList = nullptr;      // 发货地址列表
    QLabel* giftAddressLabel = nullptr;          // 当前选择的礼品地址
    QLabel* giftPriceLabel = nullptr;            // 标签礼品价格
    QGroupBox* functionGroup = nullptr;          // 分组框_功能区
    QPushButton* differentiatorButton = nullptr; // 订单区分器_按钮
    QPushButton* checkButton = nullptr;          // 按钮1
    QPushButton* purchaseButton = nullptr;       // 下单按扭
    QPushButton* bulkShipButton = nullptr;       // 批量发货_按扭
    QGroupBox* receiverArea = nullptr;           // 分组框_收货信息区
    QGroupBox* uncheckedGroup = nullptr;         // 分组框_检测前地址
    QPlainTextEdit* receiverEdit = nullptr;      // 检测前地址_编辑框
    QGroupBox* checkedGroup = nullptr;           // 分组框_检测后地址
    QTreeWidget* checkedList = nullptr;          // 检测后地址_超级列表框
    QGroupBox* differentiatorGroup = nullptr;    // 订单区分器_分组框
    QPlainTextEdit* differentiatorEdit = nullptr;// 订单区分器_编辑框
    QPushButton* differentiateButton = nullptr;  // 区分器_按扭
    QMenu* popupMenu = nullptr;                  // 右键菜单
    QAction* deleteSelectedAction = nullptr;     // its item "删除选中"
    QAction* exportCheckedAction = nullptr;      // its item "导出"
    QAction* recogniseAction = nullptr;          // "识别地址" of 检测前地址_编辑框
  };

  MemberClient& memberClient_;
  MemberLists& lists_;
  BusinessCentreFiles files_;
  BusinessCentreLinks links_;
  QWidget* page_ = nullptr;
  Controls ui_;
  CheckedAddressList checkedRows_;  // what 检测后地址_超级列表框 shows; its check boxes write back here
  std::shared_ptr<PresentOrders> presentOrders_;
  QTimer* presentTimer_ = nullptr;  // the present orders read anew shortly after the box changed
  QTimer* keepTimer_ = nullptr;     // the box written to its file within a second of a change
};

}  // namespace tessaloy
