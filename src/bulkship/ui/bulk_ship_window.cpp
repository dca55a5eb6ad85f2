#include "bulkship/ui/bulk_ship_window.hpp"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <array>
#include <chrono>
#include <unordered_map>
#include <utility>

#include "app/program.hpp"
#include "taobao/shop_list.hpp"
#include "widgets/background_job.hpp"
#include "widgets/controls.hpp"
#include "widgets/list_export.hpp"
#include "widgets/message_box.hpp"
#include "widgets/qt_text.hpp"
#include "widgets/ui_event_pump.hpp"
#include "support/event_pump.hpp"
#include "support/text.hpp"

namespace tessaloy {
namespace {

// Keys of the run's posts that only the latest of counts.
constexpr int kShipProgressPost = 1;
constexpr int kRowCountPost = 2;
constexpr char kStoppingSuffix[] = "，正在停止";
constexpr char kCloseDuringRunQuestion[] = "发货还在进行。关闭窗口会停止发货，已提交的订单到淘宝核对后窗口关闭。";

// The query controls' panel at the window's smallest; it grows with the window.
constexpr int kQueryPanelWidth = 960;

// The list's columns: the only place that knows where a field of a row is shown. The last, the row's shop,
// is there only when several shops are signed in.
constexpr int kShipListColumns = 11;
constexpr int kShipStateColumn = 9;
constexpr int kOneShopColumns = 10;
constexpr std::array<const char*, kShipListColumns> kShipListHeaders{
    "ID", "订单编号", "礼品名称", "快递名称", "快递单号", "商家订单号", "收货信息", "下单时间", "订单状态", "发货状态", "店铺"};

std::array<std::string, kShipListColumns> CellsOf(const ShippingRow& row, std::size_t index) {
  const PlacedOrder& order = row.order;
  return {std::to_string(index + 1), order.orderNo,       order.gift,      order.courier,
          order.trackingNumber,      order.tradeId,       ReceiverText(order), order.orderTime,
          OrderStateText(order.orderStatus), row.state,  row.shop};
}

RangeTime ReadBoxes(const QDateTimeEdit* date, const QDateTimeEdit* hour, const QDateTimeEdit* minute) {
  const QDate day = date->date();
  return RangeTime{day.year(), day.month(), day.day(), hour->time().hour(), minute->time().minute()};
}

QDateTime ToDateTime(const RangeTime& time) {
  return QDateTime(QDate(time.year, time.month, time.day), QTime(time.hour, time.minute));
}

// A picture box opens its date box's calendar as a click on the box's drop-down arrow would.
void OpenCalendar(QDateTimeEdit* box) {
  QStyleOptionComboBox option;
  option.initFrom(box);
  option.editable = true;
  option.subControls = QStyle::SC_All;
  const QPoint arrow =
      box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, box).center();
  QMouseEvent press(QEvent::MouseButtonPress, arrow, box->mapToGlobal(arrow), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(box, &press);
}

// A small calendar leaf for the picture boxes: a page with a red head and two rows of days.
QPixmap CalendarPicture() {
  QPixmap picture(16, 16);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setPen(QColor(90, 90, 90));
  painter.setBrush(Qt::white);
  painter.drawRect(1, 2, 13, 12);
  painter.fillRect(2, 3, 12, 3, QColor(200, 40, 40));
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(90, 90, 90));
  for (int row = 0; row < 2; ++row)
    for (int day = 0; day < 4; ++day) painter.drawRect(3 + day * 3, 8 + row * 3, 2, 2);
  return picture;
}

}  // namespace

void OpenBulkShipping(QWidget* parent, Program& program, bool shopSignedIn, const BulkShipFiles& files,
                      std::optional<PlacedPurchase> purchase) {
  if (!shopSignedIn) {
    ShowWarning(parent, "请先登陆店铺。");
    return;
  }
  if (program.memberClient.Level().empty()) {
    ShowWarning(parent, "请先登陆");
    return;
  }
  BulkShipWindow shipWindow(program, parent, files, purchase);
  shipWindow.exec();
}

BulkShipWindow::~BulkShipWindow() = default;

BulkShipWindow::BulkShipWindow(Program& program, QWidget* parent, BulkShipFiles files,
                               std::optional<PlacedPurchase> purchase)
    : QDialog(parent), program_(program), files_(std::move(files)), purchase_(purchase) {
  setWindowTitle(QString::fromUtf8("淘宝批量发货"));
  setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
  resize(1000, 600);
  BuildQueryControls();
  BuildList();
  SetShippingControls(false);
  ShowRowCount();
  LayOut();
}

void BulkShipWindow::BuildQueryControls() {
  ui.queryGroup = Group(this, "批量发货_订单查询_分组框", 0, 0, width(), 130, "已下礼品订单查询");
  ui.queryPanel = Make<QFrame>(ui.queryGroup, "外形框_时间选择_背板", 8, 20, kQueryPanelWidth, 90);
  ui.queryPanel->setFrameShape(QFrame::StyledPanel);

  QWidget* panel = ui.queryPanel;
  ui.startCaption = Label(panel, "", 8, 12, 70, 24, "开始时间：");
  ui.startDate = Make<QDateTimeEdit>(panel, "日期框_开始日期", 78, 12, 120, 24);
  ui.startPicture = Label(panel, "图片框_开始日期", 200, 12, 18, 24);
  ui.startHour = Make<QDateTimeEdit>(panel, "日期框_开始日期_时钟", 222, 12, 56, 24);
  ui.startColon = Label(panel, "", 280, 12, 12, 24, "：");
  ui.startMinute = Make<QDateTimeEdit>(panel, "日期框_开始日期_分钟", 292, 12, 56, 24);
  ui.endCaption = Label(panel, "", 8, 50, 70, 24, "结束时间：");
  ui.endDate = Make<QDateTimeEdit>(panel, "日期框_结束日期", 78, 50, 120, 24);
  ui.endPicture = Label(panel, "图片框_结束日期", 200, 50, 18, 24);
  ui.endHour = Make<QDateTimeEdit>(panel, "日期框_结束日期_时钟", 222, 50, 56, 24);
  ui.endColon = Label(panel, "", 280, 50, 12, 24, "：");
  ui.endMinute = Make<QDateTimeEdit>(panel, "日期框_结束日期_分钟", 292, 50, 56, 24);
  for (QLabel* picture : {ui.startPicture, ui.endPicture}) {
    picture->setPixmap(CalendarPicture());
    picture->setAlignment(Qt::AlignCenter);
    picture->setCursor(Qt::PointingHandCursor);
    picture->installEventFilter(this);
  }
  ui.orderNumberCaption = Label(panel, "", 370, 12, 60, 24, "订单编号:");
  ui.orderNumber = Make<QLineEdit>(panel, "批量发货_订单号_编辑框", 430, 12, 220, 24);
  ui.queryButton = Button(panel, "批量发货_订单查询_按扭", 430, 50, 70, 28, "查询");
  ui.lastOrdersButton = Button(panel, "批量发货_最后订单_按扭", 505, 50, 70, 28, "最后订单");
  ui.startShippingButton = Button(panel, "批量发货_开始发货_按扭", 580, 50, 70, 28, "开始发货");
  ui.stopShippingButton = Button(panel, "批量发货_停止发货_按扭", 655, 50, 60, 28, "停止");
  KeepUsableWhileWaiting(ui.stopShippingButton);
  // Enter in the order-number box runs the query; elsewhere in the window it presses nothing.
  for (QPushButton* button : {ui.queryButton, ui.lastOrdersButton, ui.startShippingButton, ui.stopShippingButton})
    button->setAutoDefault(false);
  // Right of the buttons: the row count, and the run's progress under it.
  ui.rowCount = Label(panel, "批量发货_订单数_标签", 722, 8, 236, 22);
  ui.shippingProgress = Label(panel, "批量发货_发货进度_标签", 722, 30, 236, 58);
  ui.shippingProgress->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  ui.shippingProgress->setWordWrap(true);  // the closing counts take a second line

  const QDateTime now = QDateTime::currentDateTime();
  for (QDateTimeEdit* box : {ui.startDate, ui.startHour, ui.startMinute, ui.endDate, ui.endHour, ui.endMinute}) {
    box->setDateTime(now);
    connect(box, &QDateTimeEdit::dateTimeChanged, this, [this] { AdjustStartTime(); });
  }
  ui.startDate->setCalendarPopup(true);
  ui.endDate->setCalendarPopup(true);

  connect(ui.orderNumber, &QLineEdit::returnPressed, this, &BulkShipWindow::QueryPlacedOrders);
  connect(ui.queryButton, &QPushButton::clicked, this, &BulkShipWindow::QueryPlacedOrders);
  connect(ui.lastOrdersButton, &QPushButton::clicked, this, &BulkShipWindow::ShowLastOrders);
  connect(ui.startShippingButton, &QPushButton::clicked, this, &BulkShipWindow::StartShipping);
  connect(ui.stopShippingButton, &QPushButton::clicked, this, &BulkShipWindow::StopShipping);
}

void BulkShipWindow::BuildList() {
  ui.orderList = Make<QTreeWidget>(this, "批量发货_订单信息_列表框", 7, 140, width() - 15, height() - 150);
  ui.orderList->setRootIsDecorated(false);
  ui.orderList->setUniformRowHeights(true);
  ui.orderList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  columns_ = program_.otherShops.empty() ? kOneShopColumns : kShipListColumns;
  ui.orderList->setColumnCount(columns_);
  QStringList headers;
  for (int column = 0; column < columns_; ++column) headers << QString::fromUtf8(kShipListHeaders[column]);
  ui.orderList->setHeaderLabels(headers);
  ui.orderList->viewport()->installEventFilter(this);

  ui.popupMenu = new QMenu(this);
  ui.popupMenu->setObjectName(QString::fromUtf8("右键菜单"));
  ui.removeSelectedAction = ui.popupMenu->addAction(QString::fromUtf8("从待发货列表中删除选中"));
  ui.copyRowsAction = ui.popupMenu->addAction(QString::fromUtf8("复制选中行"));
  ui.copyRowsAction->setShortcut(QKeySequence::Copy);
  ui.copyRowsAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  ui.orderList->addAction(ui.copyRowsAction);
  ui.exportAction = ui.popupMenu->addAction(QString::fromUtf8("导出"));
  ui.orderList->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ui.orderList, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& point) { ui.popupMenu->popup(ui.orderList->viewport()->mapToGlobal(point)); });
  connect(ui.removeSelectedAction, &QAction::triggered, this, &BulkShipWindow::RemoveSelectedOrders);
  connect(ui.copyRowsAction, &QAction::triggered, this, &BulkShipWindow::CopySelectedOrders);
  connect(ui.exportAction, &QAction::triggered, this, &BulkShipWindow::ExportShipList);
}

RangeTime BulkShipWindow::StartTime() const { return ReadBoxes(ui.startDate, ui.startHour, ui.startMinute); }

RangeTime BulkShipWindow::EndTime() const { return ReadBoxes(ui.endDate, ui.endHour, ui.endMinute); }

void BulkShipWindow::OnOpen() {
  opened_ = true;
  ui.startDate->setDateTime(QDateTime::currentDateTime().addDays(-1));
  ui.startDate->setDisplayFormat(QStringLiteral("  yyyy-MM-dd"));
  ui.endDate->setDisplayFormat(QStringLiteral("  yyyy-MM-dd"));
  ui.startHour->setDisplayFormat(QStringLiteral(" HH"));
  ui.endHour->setDisplayFormat(QStringLiteral(" HH"));
  ui.startMinute->setDisplayFormat(QStringLiteral(" mm"));
  ui.endMinute->setDisplayFormat(QStringLiteral(" mm"));
  setWindowState(windowState() | Qt::WindowMaximized);
  ShowLastOrders();
}

void BulkShipWindow::AdjustStartTime() {
  // Writing the start changes the boxes again; that change needs no second pass.
  if (adjusting_) return;
  adjusting_ = true;
  WriteStartTime(AdjustedStart(StartTime(), EndTime()));
  adjusting_ = false;
}

void BulkShipWindow::WriteStartTime(const RangeTime& start) {
  const QDateTime moment = ToDateTime(start);
  ui.startDate->setDateTime(moment);
  // A box that shows no date keeps its own day; giving it only the time keeps Qt from clamping the hour.
  ui.startHour->setTime(moment.time());
  ui.startMinute->setTime(moment.time());
}

void BulkShipWindow::QueryPlacedOrders() {
  const std::string key = S(ui.orderNumber->text());
  const std::string parameters = RangeQueryParameters(key, StartTime(), EndTime());
  {
    const WaitingFor waiting("正在查询已下的礼品订单");
    ShowOrders(ReadPlacedOrders(program_.memberClient.GetOrders(parameters)));
  }
  ShowRecordedConsignments(TrimText(key));
}

void BulkShipWindow::ShowLastOrders() {
  const std::optional<PlacedPurchase> purchase = std::exchange(purchase_, std::nullopt);
  const WaitingFor waiting("正在读取最近的礼品订单");
  const PlacedOrdersAnswer latest = ReadPlacedOrders(program_.memberClient.GetOrders(kLatestOrdersParameters));
  // The latest orders stop at a page's worth: a bigger purchase is asked for by its own time range.
  if (!shipping_ && purchase && latest.answered && latest.orders.size() < static_cast<std::size_t>(purchase->parcels)) {
    const PlacedOrdersAnswer bought =
        ReadPlacedOrders(program_.memberClient.GetOrders(PurchaseQueryParameters(*purchase)));
    if (bought.orders.size() > latest.orders.size()) {
      FillShipList(bought.orders);
      return;
    }
  }
  ShowOrders(latest);
}

bool BulkShipWindow::ShowOrders(const PlacedOrdersAnswer& placed) {
  // A run writes into the rows it read; the list keeps them until it ends.
  if (shipping_) return false;
  if (program_.memberClient.Stopped()) {
    ShowMessage(this, StoppedWaitMessage());
    return false;
  }
  if (!placed.answered) {
    ShowWarning(this, kOrdersUnanswered);
    return false;
  }
  if (placed.orders.empty()) {
    ShowMessage(this, "暂无订单");
    return false;
  }
  FillShipList(placed.orders);
  if (placed.listed > placed.orders.size()) ShowWarning(this, kOrdersCut + std::to_string(placed.listed));
  return true;
}

void BulkShipWindow::FillShipList(const std::vector<PlacedOrder>& orders) {
  rows_ = ShippingRowsOf(orders);
  recorded_.clear();
  if (PurchaseLedger* ledger = Ledger()) {
    if (const LedgerResult found = ledger->FindConsignments(TradeIdsOf(rows_), recorded_); !found.ok())
      ShowWarning(this, found.message);
    ApplyConsignments(rows_, recorded_);
  }
  // With several shops each row goes through the shop its order was fetched from.
  if (!program_.otherShops.empty()) {
    std::unordered_map<std::string, std::string> shopOf;
    if (PurchaseLedger* ledger = Ledger()) {
      if (const LedgerResult found = ledger->ShopsOfOrders(TradeIdsOf(rows_), shopOf); !found.ok())
        ShowWarning(this, found.message);
    }
    AssignShops(rows_, shopOf, program_.shop.shopName);
  }
  ShowRows();
  // The first rows fit the columns to their texts; after that the widths the user set stay.
  if (!columnsFitted_ && !rows_.empty()) {
    for (int column = 0; column < columns_; ++column) ui.orderList->resizeColumnToContents(column);
    columnsFitted_ = true;
  }
}

void BulkShipWindow::ShowRows() {
  ui.orderList->clear();
  QList<QTreeWidgetItem*> items;
  items.reserve(static_cast<qsizetype>(rows_.size()));
  for (std::size_t index = 0; index < rows_.size(); ++index) {
    const auto cells = CellsOf(rows_[index], index);
    auto* item = new QTreeWidgetItem;
    for (int column = 0; column < columns_; ++column) item->setText(column, Q(cells[column]));
    // What the ledger holds for the order, at a look.
    const std::string history = ConsignmentHistoryText(rows_[index].order.tradeId, recorded_);
    if (!history.empty()) item->setToolTip(kShipStateColumn, Q(history));
    items.append(item);
  }
  ui.orderList->addTopLevelItems(items);
  ShowRowCount();
}

void BulkShipWindow::ShowRowCount() { ui.rowCount->setText(Q(RowCountText(rows_))); }

void BulkShipWindow::ShowRecordedConsignments(const std::string& tradeId) {
  if (tradeId.empty()) return;
  PurchaseLedger* ledger = Ledger();
  if (ledger == nullptr) return;
  std::vector<ConsignmentEntry> entries;
  if (const LedgerResult found = ledger->FindConsignments({tradeId}, entries); !found.ok()) {
    ShowWarning(this, found.message);
    return;
  }
  const std::string history = ConsignmentHistoryText(tradeId, entries);
  if (!history.empty()) ShowMessage(this, history);
}

PurchaseLedger* BulkShipWindow::Ledger() {
  if (files_.ledger.empty()) return nullptr;
  if (!ledgerTried_) {
    ledgerTried_ = true;
    // Shipping goes on without it: the shop refuses a repeat itself.
    if (const LedgerResult opened = ledger_.Open(files_.ledger, kConsignmentsConsequence); !opened.ok())
      ShowWarning(this, opened.message);
  }
  return ledger_.IsOpen() ? &ledger_ : nullptr;
}

void BulkShipWindow::LayOut() {
  ui.queryGroup->setGeometry(0, 0, width(), 130);
  // A wider window gives the count and the run's closing counts the room they need on fewer lines.
  ui.queryPanel->resize(std::max(kQueryPanelWidth, width() - 24), ui.queryPanel->height());
  for (QLabel* label : {ui.rowCount, ui.shippingProgress}) {
    label->resize(ui.queryPanel->width() - label->x() - 2, label->height());
  }
  ui.orderList->setGeometry(7, 140, width() - 15, height() - 150);
}

void BulkShipWindow::RemoveSelectedOrders() {
  if (shipping_) return;
  std::vector<std::size_t> selected;
  for (int index = 0; index < ui.orderList->topLevelItemCount(); ++index) {
    if (ui.orderList->topLevelItem(index)->isSelected()) selected.push_back(static_cast<std::size_t>(index));
  }
  RemoveRows(rows_, selected);
  ShowRows();
}

void BulkShipWindow::CopyCellText(const QPoint& point) {
  const QModelIndex cell = ui.orderList->indexAt(point);
  // Outside every row there is no cell, and the clipboard keeps what it held.
  if (!cell.isValid()) return;
  const QString text = cell.data().toString();
  QApplication::clipboard()->setText(text);
  ShowMessage(this, "复制成功" + S(text));
}

void BulkShipWindow::CopySelectedOrders() { CopySelectedRows(ui.orderList); }

void BulkShipWindow::ExportShipList() {
  ExportTableToFile(this, ListTable(ui.orderList, false), "淘宝批量发货", files_.exportFolder);
}

void BulkShipWindow::SetShippingControls(bool running) {
  // Consigning needs a signed-in shop and the folder its answers are kept in.
  const bool canShip = program_.shop.SignedIn() && !files_.savedAnswers.empty();
  ui.startShippingButton->setEnabled(!running && canShip);
  ui.stopShippingButton->setEnabled(running);
  // Rows must stay where the run read them until it ends.
  ui.queryButton->setEnabled(!running);
  ui.lastOrdersButton->setEnabled(!running);
  ui.removeSelectedAction->setEnabled(!running);
}

void BulkShipWindow::ShowShippingProgress(const std::string& text) { ui.shippingProgress->setText(Q(text)); }

void BulkShipWindow::WriteShippingState(std::size_t index) {
  QTreeWidgetItem* item = ui.orderList->topLevelItem(static_cast<int>(index));
  if (item != nullptr && index < rows_.size()) item->setText(kShipStateColumn, Q(rows_[index].state));
}

struct BulkShipWindow::ShippingRun {
  std::vector<ShippingRow> rows;  // the worker's own copy; the window's rows follow it through posts
  ShippingSummary summary;
};

ShippingCallbacks BulkShipWindow::ShippingCallbacksFor(ShippingRun& run) {
  BackgroundJob& job = *shippingJob_;
  // Copies: a store login or anything else in the window meanwhile changes nothing the run reads. Every
  // signed-in shop as the run starts, the selected one first; each row names the one it goes through.
  const std::vector<ShopSession> shops = AllShops(program_.shop, program_.otherShops);
  const ShopClient& client = program_.shopClient;
  const std::string savedAnswers = files_.savedAnswers;
  PurchaseLedger* ledger = Ledger();
  return ShippingCallbacks{
      .consign =
          [&job, shops, savedAnswers](const std::string& shopName, const ConsignmentRecord& record) {
            // Stopped (or torn down) since the ledger's "已提交": nothing goes out.
            if (job.StopRequested()) return ConsignResult{.outcome = ConsignResult::Outcome::Stopped};
            const ShopSession* shop = SessionOfShop(shops, shopName);
            if (shop == nullptr) return ConsignResult{.outcome = ConsignResult::Outcome::SessionExpired};
            return ConsignOrder(*shop, record, savedAnswers);
          },
      .rowChanged =
          [this, &job, &run](std::size_t index) {
            job.Post([this, index, row = run.rows[index]] {
              if (index < rows_.size()) rows_[index] = row;
              WriteShippingState(index);
            });
            job.PostLatest(kRowCountPost, [this] { ShowRowCount(); });
          },
      .progress =
          [this, &job](int done, int total) {
            job.PostLatest(kShipProgressPost, [this, done, total] {
              ShowShippingProgress("发货进度：" + std::to_string(done) + "/" + std::to_string(total) +
                                   (shippingJob_->StopRequested() ? kStoppingSuffix : ""));
            });
          },
      .stopRequested = [&job] { return job.StopRequested(); },
      .pause = [&job] { job.Sleep(std::chrono::milliseconds(kPauseBetweenOrdersMs)); },
      .waitingOrderIds =
          [this, &job, shops, &client](const std::string& shopName) -> WaitingOrderIds {
            const ShopSession* shop = SessionOfShop(shops, shopName);
            if (shop == nullptr) return std::nullopt;
            job.PostLatest(kShipProgressPost, [this] { ShowShippingProgress("正在到淘宝核对发货结果…"); });
            // After a stop too: the rows posted before it are checked. A stop during the check ends it; the
            // rows then stay "已提交", and the next run asks the shop about them first.
            return job.PastEarlierStop([&] {
              return ReadWaitingOrderIds([&](int page) { return client.QuerySoldOrders(*shop, page); });
            });
          },
      .note =
          [this, &job, ledger](const ConsignmentEntry& entry) {
            if (ledger == nullptr) return;
            // The ledger is the UI thread's; the run goes on once the entry is written ("已提交" before its post).
            job.RunOnUi([this, ledger, entry] {
              if (const LedgerResult noted = ledger->NoteConsignment(entry); !noted.ok() && ledgerProblem_.empty())
                ledgerProblem_ = noted.message;
            });
          },
  };
}

void BulkShipWindow::StartShipping() {
  if (shipping_ || !ui.startShippingButton->isEnabled()) return;
  if (const int toPost = RowsToPost(rows_); toPost > 0 && !AskYesNo(this, StartShippingQuestion(toPost))) return;
  shipping_ = true;
  ledgerProblem_.clear();
  SetShippingControls(true);
  if (!shippingJob_) shippingJob_ = std::make_unique<BackgroundJob>();
  auto run = std::make_shared<ShippingRun>();
  run->rows = rows_;
  shippingJob_->Start([run, callbacks = ShippingCallbacksFor(*run)] {
        run->summary = tessaloy::StartShipping(run->rows, callbacks);
      },
      [this, run] { ShippingEnded(run->summary, std::move(run->rows)); });
}

void BulkShipWindow::ShippingEnded(const ShippingSummary& summary, std::vector<ShippingRow> rows) {
  rows_ = std::move(rows);
  ui.shippingProgress->setText(summary.listEmpty ? QString() : Q(summary.message));
  ui.stopShippingButton->setEnabled(false);  // nothing left to stop while the closing message shows
  ShowRowCount();
  if (!closeAfterRun_) AskForAttention(this);  // the run may have ended while the shop keeper was elsewhere
  // Rows that did not ship or could not be checked need the shop keeper's look.
  (summary.failed + summary.unchecked > 0 ? ShowWarning : ShowMessage)(this, summary.message, {});
  if (!ledgerProblem_.empty()) ShowWarning(this, ledgerProblem_);
  shipping_ = false;
  SetShippingControls(false);
  if (std::exchange(closeAfterRun_, false)) QDialog::reject();
  emit shippingEnded();
}

void BulkShipWindow::StopShipping() {
  if (!shipping_ || !shippingJob_) return;
  shippingJob_->Stop();
  ui.stopShippingButton->setEnabled(false);
  const std::string shown = S(ui.shippingProgress->text());
  if (!shown.ends_with(kStoppingSuffix)) ShowShippingProgress(shown + kStoppingSuffix);
}

void BulkShipWindow::reject() {
  if (!shipping_) {
    QDialog::reject();
    return;
  }
  if (askingToClose_ || closeAfterRun_) return;
  askingToClose_ = true;
  {
    // A run that ends while the question is up is told after the answer.
    const BackgroundJob::FinishHold hold(*shippingJob_);
    if (AskCloseOrCancel(this, kCloseDuringRunQuestion)) {
      closeAfterRun_ = true;  // the window closes once the run has ended
      StopShipping();
    }
  }
  askingToClose_ = false;
}

void BulkShipWindow::keyPressEvent(QKeyEvent* event) {
  // During a run Esc stops it, as 停止 does; the window stays.
  if (shipping_ && event->matches(QKeySequence::Cancel)) {
    StopShipping();
    return;
  }
  QDialog::keyPressEvent(event);
}

void BulkShipWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Opened once the window is on screen, so it paints while the latest orders are fetched.
  if (!opened_) {
    QTimer::singleShot(0, this, [this] {
      if (!opened_) OnOpen();
    });
  }
}

void BulkShipWindow::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  LayOut();
}

bool BulkShipWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress && (watched == ui.startPicture || watched == ui.endPicture)) {
    OpenCalendar(watched == ui.startPicture ? ui.startDate : ui.endDate);
    return true;
  }
  if (event->type() == QEvent::MouseButtonDblClick && watched == ui.orderList->viewport()) {
    CopyCellText(static_cast<QMouseEvent*>(event)->position().toPoint());
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace tessaloy
