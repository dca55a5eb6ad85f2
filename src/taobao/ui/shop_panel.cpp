#include "taobao/ui/shop_panel.hpp"

#include <QCloseEvent>
#include <QDialog>
#include <QFontMetrics>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>
#include <optional>
#include <mutex>
#include <unordered_set>
#include <utility>

#include "orders/receiver_box_state.hpp"
#include "support/event_pump.hpp"
#include "taobao/shop_list.hpp"
#include "taobao/ui/store_login_window.hpp"
#include "widgets/background_job.hpp"
#include "widgets/escape_stop.hpp"
#include "widgets/controls.hpp"
#include "widgets/message_box.hpp"
#include "widgets/qt_text.hpp"
#include "widgets/ui_event_pump.hpp"

namespace tessaloy {

// A small box beside the main window while a fetch runs: how far it is, and a button to stop it. Closing
// the box (Esc in it) stops the run as well.
class FetchProgressBox : public QDialog {
 public:
  FetchProgressBox(QWidget* parent, std::function<void()> stop) : QDialog(parent), stop_(std::move(stop)) {
    setObjectName(QString::fromUtf8("订单获取进度框"));
    setWindowTitle(QString::fromUtf8("订单获取"));
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    text_ = new QLabel(QString::fromUtf8("正在读取第 1 页…"), this);
    text_->setObjectName(QString::fromUtf8("订单获取进度"));
    text_->setTextFormat(Qt::PlainText);
    // Wide enough for the longest text the counts can make, so that no count is ever cut off.
    const QString widest = Q(PaidOrderProgressText({.page = 99999,
                                                    .totalPages = 99999,
                                                    .receiversAdded = 999999,
                                                    .ordersSkipped = 999999}));
    text_->setMinimumWidth(text_->fontMetrics().horizontalAdvance(widest) + 8);
    layout->addWidget(text_);
    stopButton_ = new QPushButton(QString::fromUtf8("停止"), this);
    stopButton_->setObjectName(QString::fromUtf8("停止获取_按扭"));
    stopButton_->setAutoDefault(false);
    layout->addWidget(stopButton_);
    connect(stopButton_, &QPushButton::clicked, this, [this] { stop_(); });
    KeepUsableWhileWaiting(stopButton_);
  }

  void Show(const PaidOrderProgress& progress) {
    if (stopping_) return;
    text_->setText(Q(PaidOrderProgressText(progress)));
    // A shop's name may need more room than the counts alone.
    if (text_->width() < text_->sizeHint().width()) adjustSize();
  }
  void ShowStopping() {
    stopping_ = true;
    stopButton_->setEnabled(false);
    text_->setText(QString::fromUtf8("正在停止…"));
  }

 protected:
  void reject() override { stop_(); }

 private:
  std::function<void()> stop_;
  QLabel* text_ = nullptr;
  QPushButton* stopButton_ = nullptr;
  bool stopping_ = false;
};

namespace {
enum PostKey { kLinesPost, kProgressPost, kListedPost };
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
  if (links_.receiverBox.contains && links_.receiverBox.append) {
    connect(this, &ShopPanel::fetchOrdersClicked, this, &ShopPanel::FetchPaidOrders);
    fetchMenu_ = new QMenu(fetchOrdersButton_);
    fetchMenu_->setObjectName(QString::fromUtf8("订单获取_菜单"));
    connect(fetchMenu_->addAction(QString::fromUtf8("从所有店铺获取")), &QAction::triggered, this,
            &ShopPanel::FetchPaidOrdersOfAllShops);
    fetchOrdersButton_->setToolTip(QString::fromUtf8("右键：从所有店铺获取"));
    fetchOrdersButton_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(fetchOrdersButton_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& point) { fetchMenu_->popup(fetchOrdersButton_->mapToGlobal(point)); });
  }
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
                            sessionStates_[signedIn.shopName] = ShopClient::SessionState::SignedIn;
                            ShopsChanged();
                          },
                          links_.webViews);
  window.exec();
  ShowShop();
}

std::string ShopPanel::ShopEntryText(const ShopSession& shop) const {
  using State = ShopClient::SessionState;
  const auto found = sessionStates_.find(shop.shopName);
  const State state = found == sessionStates_.end() ? State::Expired : found->second;
  switch (state) {
    case State::SignedIn: return shop.shopName + "（已登陆）";
    case State::Unanswered: return shop.shopName + "（未能检查）";
    case State::Expired: break;
  }
  return shop.shopName + "（已过期）";
}

QMenu* ShopPanel::ShopListMenu() {
  {
    const WaitingFor waiting("正在检查店铺登陆");
    for (const ShopSession& shop : AllShops(shop_, Others()))
      sessionStates_[shop.shopName] = shopClient_.CheckShopSessionState(shop);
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
  sessionStates_.erase(shop_.shopName);
  ::tessaloy::RemoveSelectedShop(shop_, Others());
  ShopsChanged();
}

ShopPanel::~ShopPanel() { delete fetchJob_; }

bool ShopPanel::Fetching() const { return fetchJob_ && fetchJob_->Running(); }

void ShopPanel::StopFetch() {
  if (!Fetching()) return;
  fetchJob_->Stop();
  if (progressBox_) progressBox_->ShowStopping();
}

void ShopPanel::FetchPaidOrders() {
  if (Fetching() || !fetchOrdersButton_->isEnabled()) return;
  if (!shop_.SignedIn()) return ShowWarning(area_->window(), kSignInShopFirst);
  StartFetch(true, false);
}

void ShopPanel::FetchPaidOrdersOfAllShops() {
  if (Fetching() || !fetchOrdersButton_->isEnabled()) return;
  if (!shop_.SignedIn()) return ShowWarning(area_->window(), kSignInShopFirst);
  StartFetch(true, true);
}

void ShopPanel::StartFetch(bool skipBought, bool allShops) {
  if (Fetching()) return;
  fetchAllShops_ = allShops;
  if (skipBought) ledgerProblem_.clear();  // a second pass for the bought orders tells the first pass's too
  QWidget* owner = area_->window();
  // Orders that earlier purchases bought are skipped. The check is made here and then asked by the job alone.
  fetchSkipsBought_ = skipBought;
  const BoughtOrderCheck alreadyBought =
      skipBought && links_.boughtOrders ? links_.boughtOrders() : BoughtOrderCheck{};

  fetchOrdersButton_->setEnabled(false);
  shopLoginButton_->setEnabled(false);
  shopListButton_->setEnabled(false);  // the fetch's shop stays the selected one while it runs
  const ReceiverBox box = links_.receiverBox;
  if (box.busy) box.busy(true);
  progressBox_ = new FetchProgressBox(owner, [this] { StopFetch(); });
  progressBox_->adjustSize();
  // Off the middle, where the closing message appears: a late press of 停止 must not dismiss it.
  progressBox_->move(owner->mapToGlobal(QPoint(owner->width() - progressBox_->width() - 24, 48)));
  progressBox_->show();
  escStopsFetch_ = std::make_unique<EscapeStop>(owner, [this] { StopFetch(); });
  owner->installEventFilter(this);

  if (!fetchJob_) fetchJob_ = new BackgroundJob;
  BackgroundJob* job = fetchJob_;
  // What the job hands the window: lines gathered until the next batch appends them in one go.
  struct Handover {
    std::mutex lock;
    std::string lines;
    std::vector<std::pair<std::string, std::vector<std::string>>> listed;  // shop, its orders
  };
  auto handover = std::make_shared<Handover>();
  auto ending = std::make_shared<FetchEnding>();
  // The run keeps the sessions it started with, even if a store login changes them meanwhile.
  std::vector<ShopSession> shops;
  for (const ShopSession& shop : allShops ? AllShops(shop_, Others()) : std::vector<ShopSession>{shop_})
    if (shop.SignedIn()) shops.push_back(shop);
  const ShopClient& client = shopClient_;
  job->Start(
      [this, job, box, handover, ending, alreadyBought, shops, allShops, &client] {
        // Lines handed over but not yet in the box count as present too.
        PresentOrders handed;
        const ReceiverBox jobBox{
            .contains = [&](const std::string& id) { return handed.Contains(id) || box.contains(id); },
            .append =
                [&](const std::string& text) {
                  handed.AddLine(text);
                  {
                    const std::lock_guard<std::mutex> hold(handover->lock);
                    handover->lines += text;
                  }
                  job->PostLatest(kLinesPost, [box, handover] {
                    std::string lines;
                    {
                      const std::lock_guard<std::mutex> hold(handover->lock);
                      lines.swap(handover->lines);
                    }
                    if (!lines.empty()) box.append(lines);
                  });
                }};
        // The ledger is the UI thread's: the orders' shops are handed over like the lines.
        const auto listed = [this, job, handover](const std::string& shopName, const std::vector<std::string>& ids) {
          {
            // One ledger write per shop and batch, not per page: each write waits for the disk.
            const std::lock_guard<std::mutex> hold(handover->lock);
            if (handover->listed.empty() || handover->listed.back().first != shopName)
              handover->listed.emplace_back(shopName, std::vector<std::string>{});
            std::vector<std::string>& into = handover->listed.back().second;
            into.insert(into.end(), ids.begin(), ids.end());
          }
          job->PostLatest(kListedPost, [this, handover] {
            std::vector<std::pair<std::string, std::vector<std::string>>> batch;
            {
              const std::lock_guard<std::mutex> hold(handover->lock);
              batch.swap(handover->listed);
            }
            if (!links_.ordersFetched) return;
            for (const auto& [shopName, ids] : batch) {
              const std::string problem = links_.ordersFetched(shopName, ids);
              if (ledgerProblem_.empty()) ledgerProblem_ = problem;
            }
          });
        };
        const PaidOrderFetchHooks hooks{.box = jobBox,
                                        .progress =
                                            [this, job](const PaidOrderProgress& progress) {
                                              job->PostLatest(kProgressPost, [this, progress] {
                                                if (progressBox_) progressBox_->Show(progress);
                                              });
                                            },
                                        .stopRequested = [job] { return job->StopRequested(); },
                                        .alreadyBought = alreadyBought,
                                        .ordersListed = listed};
        *ending = allShops ? EndingOf(client.FetchPaidOrdersOfShops(shops, hooks))
                           : EndingOf(shops.front().shopName, client.FetchPaidOrders(shops.front(), hooks));
      },
      [this, ending] { FetchEnded(*ending); });
}

void ShopPanel::FetchEnded(const FetchEnding& result) {
  QWidget* owner = area_->window();
  owner->removeEventFilter(this);
  escStopsFetch_.reset();
  if (progressBox_) {
    progressBox_->hide();
    progressBox_->deleteLater();
    progressBox_ = nullptr;
  }
  if (links_.receiverBox.busy) links_.receiverBox.busy(false);
  fetchOrdersButton_->setEnabled(true);
  shopLoginButton_->setEnabled(true);
  shopListButton_->setEnabled(true);
  for (const std::string& expired : result.expiredShops) sessionStates_[expired] = ShopClient::SessionState::Expired;
  if (!closing_) {
    AskForAttention(owner);  // the run may have ended while the shop keeper was in another window
    // Bought orders were left out: the shop keeper may want them all the same. A second run without the
    // ledger adds just those, since every other order stands in the box already.
    if (fetchSkipsBought_ && result.offerSkipped) {
      if (AskYesNo(owner, SkippedOrdersQuestion(result.receiversAdded, result.ordersSkipped))) {
        QTimer::singleShot(0, this, [this] { StartFetch(false, fetchAllShops_); });
        return;
      }
    } else {
      (result.failed ? ShowWarning : ShowMessage)(owner, result.message, {});
    }
    if (!ledgerProblem_.empty()) ShowWarning(owner, std::exchange(ledgerProblem_, {}));
  }
  emit fetchEnded();
}

bool ShopPanel::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::Close || watched != area_->window() || !Fetching()) return false;
  bool close = false;
  {
    // A run that ends while the question is up is told after the answer, and only when the window stays.
    const BackgroundJob::FinishHold hold(*fetchJob_);
    close = AskCloseOrCancel(area_->window(),
                             "订单获取还在进行。关闭窗口会停止获取，已添加的收件人会保留到下次启动。");
    closing_ = close;
  }
  if (!close) {
    event->ignore();
    return true;
  }
  // The lines already read go into the box before the window closes; the box keeps them for the next start.
  StopFetch();
  fetchJob_->WaitUntilFinished();
  return false;
}

}  // namespace tessaloy
