#include "taobao/ui/shop_panel.hpp"

#include <QDialog>
#include <QMenu>
#include <QPointer>
#include <QVBoxLayout>

#include "support/event_pump.hpp"
#include "taobao/shop_list.hpp"
#include "taobao/ui/store_login_window.hpp"
#include "widgets/controls.hpp"
#include "widgets/message_box.hpp"
#include "widgets/qt_text.hpp"
#include "widgets/ui_event_pump.hpp"

namespace tessaloy {
namespace {

// A small box beside the main window while a fetch runs: how far it is, and a button to stop it. Closing
// the box stops the run as well.
class FetchProgressBox : public QDialog {
 public:
  explicit FetchProgressBox(QWidget* parent) : QDialog(parent) {
    setObjectName(QString::fromUtf8("订单获取进度框"));
    setWindowTitle(QString::fromUtf8("订单获取"));
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    text_ = new QLabel(QString::fromUtf8("正在读取第 1 页…"), this);
    text_->setObjectName(QString::fromUtf8("订单获取进度"));
    text_->setTextFormat(Qt::PlainText);
    text_->setMinimumWidth(260);
    layout->addWidget(text_);
    auto* stop = new QPushButton(QString::fromUtf8("停止"), this);
    stop->setObjectName(QString::fromUtf8("停止获取_按扭"));
    layout->addWidget(stop);
    connect(stop, &QPushButton::clicked, this, [this] { stopRequested_ = true; });
    KeepUsableWhileWaiting(stop);
  }

  void Show(const PaidOrderProgress& progress) { text_->setText(Q(PaidOrderProgressText(progress))); }
  bool StopRequested() const { return stopRequested_; }

 protected:
  void reject() override { stopRequested_ = true; }

 private:
  QLabel* text_ = nullptr;
  bool stopRequested_ = false;
};

}  // namespace

ShopPanel::ShopPanel(QWidget* functionArea, const ShopClient& shopClient, ShopSession& shop, ShopPanelLinks links)
    : shopClient_(shopClient), shop_(shop), links_(std::move(links)), area_(functionArea) {
  QWidget* g = functionArea;
  Label(g, "标签7", 17, 74, 56, 24, "淘宝店铺：");
  shopNameLabel_ = Label(g, "店铺名称_标签", 77, 75, 196, 24);
  // Over the label's far end, which a shop's name does not reach: the label keeps its place.
  shopListButton_ = Button(g, "店铺列表_按扭", 249, 74, 26, 26, "▾");
  shopListButton_->setToolTip(QString::fromUtf8("店铺列表"));
  shopListMenu_ = new QMenu(shopListButton_);
  shopListMenu_->setObjectName(QString::fromUtf8("店铺列表_菜单"));
  shopLoginButton_ = Button(g, "添加店铺_按扭", 282, 71, 59, 28, "店铺登陆");
  connect(shopListButton_, &QPushButton::clicked, this, &ShopPanel::ShowShopListMenu);
  fetchOrdersButton_ = Button(g, "订单获取_按扭1", 347, 72, 59, 28, "订单获取");
  connect(shopLoginButton_, &QPushButton::clicked, this, &ShopPanel::shopLoginClicked);
  connect(fetchOrdersButton_, &QPushButton::clicked, this, &ShopPanel::fetchOrdersClicked);
  if (links_.webViews) connect(this, &ShopPanel::shopLoginClicked, this, &ShopPanel::OpenStoreLogin);
  if (links_.receiverBox.contains && links_.receiverBox.append)
    connect(this, &ShopPanel::fetchOrdersClicked, this, &ShopPanel::FetchPaidOrders);
  ShowShop();
}

void ShopPanel::ShowShop() { shopNameLabel_->setText(Q(shop_.shopName)); }

void ShopPanel::ShopsChanged() {
  ShowShop();
  if (links_.shopsChanged) links_.shopsChanged();
}

void ShopPanel::OpenStoreLogin() {
  // Each confirmation keeps the shop in its slot (by name) and selects it; nothing before it does.
  StoreLoginWindow window(area_->window(), shopClient_, shop_,
                          [this](const ShopSession& signedIn) {
                            KeepSignedInShop(shop_, Others(), signedIn);
                            sessionWorks_[signedIn.shopName] = true;
                            ShopsChanged();
                          },
                          links_.webViews);
  window.exec();
  ShowShop();
}

std::string ShopPanel::ShopEntryText(const ShopSession& shop) const {
  const auto state = sessionWorks_.find(shop.shopName);
  const bool works = state != sessionWorks_.end() && state->second;
  return shop.shopName + (works ? "（已登陆）" : "（已过期）");
}

QMenu* ShopPanel::ShopListMenu() {
  {
    const WaitingFor waiting("正在检查店铺登陆");
    for (const ShopSession& shop : AllShops(shop_, Others()))
      sessionWorks_[shop.shopName] = shopClient_.CheckShopSession(shop);
  }
  shopListMenu_->clear();
  for (const ShopSession& shop : AllShops(shop_, Others())) {
    QAction* entry = shopListMenu_->addAction(Q(ShopEntryText(shop)));
    entry->setCheckable(true);
    entry->setChecked(shop.shopName == shop_.shopName);
    connect(entry, &QAction::triggered, this, [this, name = shop.shopName] { SelectShop(name); });
  }
  shopListMenu_->addSeparator();
  QAction* add = shopListMenu_->addAction(QString::fromUtf8("添加店铺…"));
  connect(add, &QAction::triggered, this, &ShopPanel::OpenStoreLogin);
  QAction* remove = shopListMenu_->addAction(QString::fromUtf8("移除店铺"));
  remove->setEnabled(shop_.SignedIn());
  connect(remove, &QAction::triggered, this, &ShopPanel::RemoveSelectedShop);
  return shopListMenu_;
}

void ShopPanel::ShowShopListMenu() {
  QMenu* menu = ShopListMenu();
  menu->popup(shopListButton_->mapToGlobal(QPoint(0, shopListButton_->height())));
}

void ShopPanel::SelectShop(const std::string& name) {
  if (::tessaloy::SelectShop(shop_, Others(), name)) ShopsChanged();
}

void ShopPanel::RemoveSelectedShop() {
  if (!shop_.SignedIn()) return;
  if (!AskYesNo(area_->window(), "移除店铺 " + shop_.shopName + "？下次使用需重新登陆该店铺。")) return;
  sessionWorks_.erase(shop_.shopName);
  ::tessaloy::RemoveSelectedShop(shop_, Others());
  ShopsChanged();
}

void ShopPanel::FetchPaidOrders() {
  if (!fetchOrdersButton_->isEnabled()) return;
  BusyButton busy(fetchOrdersButton_);
  QWidget* owner = area_->window();
  FetchProgressBox progressBox(owner);
  progressBox.adjustSize();
  // Off the middle, where the closing message appears: a late press of 停止 must not dismiss it.
  progressBox.move(owner->mapToGlobal(QPoint(owner->width() - progressBox.width() - 24, 48)));
  progressBox.show();
  // Orders that earlier purchases bought are skipped.
  const BoughtOrderCheck alreadyBought = links_.boughtOrders ? links_.boughtOrders() : BoughtOrderCheck{};
  // The run keeps the session it started with, even if a store login changes it meanwhile.
  const ShopSession shop = shop_;
  const WaitingFor waiting("正在获取店铺的订单");
  const PaidOrderFetchResult result = shopClient_.FetchPaidOrders(
      shop, {.box = links_.receiverBox,
             .progress = [&](const PaidOrderProgress& progress) { progressBox.Show(progress); },
             .stopRequested = [&] { return progressBox.StopRequested(); },
             .alreadyBought = alreadyBought});
  progressBox.hide();
  if (result.end == PaidOrderFetchResult::End::SessionExpired) sessionWorks_[shop.shopName] = false;
  const bool failed = result.end == PaidOrderFetchResult::End::SessionExpired ||
                      result.end == PaidOrderFetchResult::End::DetailFailed;
  (failed ? ShowWarning : ShowMessage)(owner, result.message, {});
}

}  // namespace tessaloy
