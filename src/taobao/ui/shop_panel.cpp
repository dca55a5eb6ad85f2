#include "taobao/ui/shop_panel.hpp"

#include <QDialog>
#include <QPointer>
#include <QVBoxLayout>

#include "support/event_pump.hpp"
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
  shopLoginButton_ = Button(g, "添加店铺_按扭", 282, 71, 59, 28, "店铺登陆");
  fetchOrdersButton_ = Button(g, "订单获取_按扭1", 347, 72, 59, 28, "订单获取");
  connect(shopLoginButton_, &QPushButton::clicked, this, &ShopPanel::shopLoginClicked);
  connect(fetchOrdersButton_, &QPushButton::clicked, this, &ShopPanel::fetchOrdersClicked);
  if (links_.webViews) connect(this, &ShopPanel::shopLoginClicked, this, &ShopPanel::OpenStoreLogin);
  if (links_.receiverBox.contains && links_.receiverBox.append)
    connect(this, &ShopPanel::fetchOrdersClicked, this, &ShopPanel::FetchPaidOrders);
  ShowShop();
}

void ShopPanel::ShowShop() { shopNameLabel_->setText(Q(shop_.shopName)); }

void ShopPanel::OpenStoreLogin() {
  StoreLoginWindow window(area_->window(), shopClient_, shop_, links_.keeping, links_.webViews,
                          [this](const std::string& name) {
                            shopNameLabel_->setText(Q(name));
                            return S(shopNameLabel_->text());
                          });
  window.exec();
  ShowShop();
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
  const bool failed = result.end == PaidOrderFetchResult::End::SessionExpired ||
                      result.end == PaidOrderFetchResult::End::DetailFailed;
  (failed ? ShowWarning : ShowMessage)(owner, result.message, {});
}

}  // namespace tessaloy
