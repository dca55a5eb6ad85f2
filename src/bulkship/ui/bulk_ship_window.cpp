#include "bulkship/ui/bulk_ship_window.hpp"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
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

#include "app/program.hpp"
#include "widgets/list_export.hpp"
#include "widgets/message_box.hpp"
#include "widgets/qt_text.hpp"
#include "platform/platform_answer.hpp"
#include "support/event_pump.hpp"
#include "support/json_document.hpp"

namespace tessaloy {
namespace {

// The query controls' panel at the window's smallest; it grows with the window.
constexpr int kQueryPanelWidth = 960;

QDateTimeEdit* MakeDateBox(QWidget* parent, const char* name) {
  auto* box = new QDateTimeEdit(parent);
  box->setObjectName(QString::fromUtf8(name));
  return box;
}

QLabel* MakeLabel(QWidget* parent, const char* text, const char* name = "") {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setObjectName(QString::fromUtf8(name));
  return label;
}

QPushButton* MakeButton(QWidget* parent, const char* text, const char* name) {
  auto* button = new QPushButton(QString::fromUtf8(text), parent);
  button->setObjectName(QString::fromUtf8(name));
  return button;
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

void OpenBulkShipping(QWidget* parent, Program& program, bool shopSignedIn, const std::string& runDirectory) {
  if (!shopSignedIn) {
    ShowWarning(parent, "请先登陆店铺。");
    return;
  }
  if (program.memberClient.Level().empty()) {
    ShowWarning(parent, "请先登陆");
    return;
  }
  BulkShipWindow shipWindow(program, parent, runDirectory);
  shipWindow.exec();
}

BulkShipWindow::BulkShipWindow(Program& program, QWidget* parent, std::string runDirectory)
    : QDialog(parent), program_(program), runDirectory_(std::move(runDirectory)) {
  setWindowTitle(QString::fromUtf8("淘宝批量发货"));
  setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
  resize(1000, 600);

  ui.queryGroup = new QGroupBox(QString::fromUtf8("已下礼品订单查询"), this);
  ui.queryGroup->setObjectName(QString::fromUtf8("批量发货_订单查询_分组框"));
  ui.queryPanel = new QFrame(ui.queryGroup);
  ui.queryPanel->setObjectName(QString::fromUtf8("外形框_时间选择_背板"));
  ui.queryPanel->setFrameShape(QFrame::StyledPanel);
  ui.queryPanel->setGeometry(8, 20, kQueryPanelWidth, 90);

  QWidget* panel = ui.queryPanel;
  ui.startCaption = MakeLabel(panel, "开始时间：");
  ui.startDate = MakeDateBox(panel, "日期框_开始日期");
  ui.startHour = MakeDateBox(panel, "日期框_开始日期_时钟");
  ui.startColon = MakeLabel(panel, "：");
  ui.startMinute = MakeDateBox(panel, "日期框_开始日期_分钟");
  ui.startPicture = MakeLabel(panel, "", "图片框_开始日期");
  ui.endCaption = MakeLabel(panel, "结束时间：");
  ui.endDate = MakeDateBox(panel, "日期框_结束日期");
  ui.endHour = MakeDateBox(panel, "日期框_结束日期_时钟");
  ui.endColon = MakeLabel(panel, "：");
  ui.endMinute = MakeDateBox(panel, "日期框_结束日期_分钟");
  ui.endPicture = MakeLabel(panel, "", "图片框_结束日期");
  for (QLabel* picture : {ui.startPicture, ui.endPicture}) {
    picture->setPixmap(CalendarPicture());
    picture->setAlignment(Qt::AlignCenter);
    picture->setCursor(Qt::PointingHandCursor);
  }
  ui.orderNumberCaption = MakeLabel(panel, "订单编号:");
  ui.orderNumber = new QLineEdit(panel);
  ui.orderNumber->setObjectName(QString::fromUtf8("批量发货_订单号_编辑框"));
  ui.queryButton = MakeButton(panel, "查询", "批量发货_订单查询_按扭");
  ui.lastOrdersButton = MakeButton(panel, "最后订单", "批量发货_最后订单_按扭");
  ui.startShippingButton = MakeButton(panel, "开始发货", "批量发货_开始发货_按扭");
  // Enter in the order-number box runs the query; elsewhere in the window it presses nothing.
  for (QPushButton* button : {ui.queryButton, ui.lastOrdersButton, ui.startShippingButton})
    button->setAutoDefault(false);
  connect(ui.orderNumber, &QLineEdit::returnPressed, this, &BulkShipWindow::QueryPlacedOrders);
  ui.rowCount = MakeLabel(panel, "", "批量发货_订单数_标签");

  ui.startCaption->setGeometry(8, 12, 70, 24);
  ui.startDate->setGeometry(78, 12, 120, 24);
  ui.startPicture->setGeometry(200, 12, 18, 24);
  ui.startHour->setGeometry(222, 12, 56, 24);
  ui.startColon->setGeometry(280, 12, 12, 24);
  ui.startMinute->setGeometry(292, 12, 56, 24);
  ui.endCaption->setGeometry(8, 50, 70, 24);
  ui.endDate->setGeometry(78, 50, 120, 24);
  ui.endPicture->setGeometry(200, 50, 18, 24);
  ui.endHour->setGeometry(222, 50, 56, 24);
  ui.endColon->setGeometry(280, 50, 12, 24);
  ui.endMinute->setGeometry(292, 50, 56, 24);
  ui.orderNumberCaption->setGeometry(370, 12, 60, 24);
  ui.orderNumber->setGeometry(430, 12, 220, 24);
  ui.queryButton->setGeometry(430, 50, 70, 28);
  ui.lastOrdersButton->setGeometry(505, 50, 70, 28);
  ui.startShippingButton->setGeometry(580, 50, 70, 28);
  // Right of the buttons, above the run's progress, clear of the stop button beside 开始发货.
  ui.rowCount->setGeometry(722, 8, 236, 22);

  const QDateTime now = QDateTime::currentDateTime();
  for (QDateTimeEdit* box : {ui.startDate, ui.startHour, ui.startMinute, ui.endDate, ui.endHour, ui.endMinute}) {
    box->setDateTime(now);
    connect(box, &QDateTimeEdit::dateTimeChanged, this, [this] { AdjustStartTime(); });
  }
  ui.startDate->setCalendarPopup(true);
  ui.endDate->setCalendarPopup(true);
  ui.startPicture->installEventFilter(this);
  ui.endPicture->installEventFilter(this);

  ui.orderList = new QTreeWidget(this);
  ui.orderList->setObjectName(QString::fromUtf8("批量发货_订单信息_列表框"));
  ui.orderList->setRootIsDecorated(false);
  ui.orderList->setUniformRowHeights(true);
  ui.orderList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  ui.orderList->setColumnCount(kShipListColumns);
  QStringList headers;
  for (const std::string& header : ShipListHeaders()) headers << Q(header);
  ui.orderList->setHeaderLabels(headers);
  ui.orderList->viewport()->installEventFilter(this);

  ui.popupMenu = new QMenu(this);
  ui.popupMenu->setObjectName(QString::fromUtf8("右键菜单"));
  ui.removeSelectedAction = ui.popupMenu->addAction(QString::fromUtf8("从待发货列表中删除选中"));
  ui.orderList->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ui.orderList, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& point) { ui.popupMenu->popup(ui.orderList->viewport()->mapToGlobal(point)); });
  connect(ui.removeSelectedAction, &QAction::triggered, this, &BulkShipWindow::RemoveSelectedOrders);
  AddCopyAndExport();
  AddShippingControls();

  connect(ui.queryButton, &QPushButton::clicked, this, &BulkShipWindow::QueryPlacedOrders);
  connect(ui.lastOrdersButton, &QPushButton::clicked, this, &BulkShipWindow::ShowLastOrders);

  ShowRowCount();
  LayOut();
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
  const std::string parameters =
      RangeQueryParameters(S(ui.orderNumber->text()), StartTime(), EndTime());
  const WaitingFor waiting("正在查询已下的礼品订单");
  ShowOrders(program_.memberClient.GetOrders(parameters));
}

void BulkShipWindow::ShowLastOrders() {
  const WaitingFor waiting("正在读取最近的礼品订单");
  ShowOrders(program_.memberClient.GetOrders(kLatestOrdersParameters));
}

void BulkShipWindow::ShowOrders(const JsonDocument& answer) {
  // A run writes into the rows it read; the list keeps them until it ends.
  if (shipping_) return;
  if (ReadPlatformAnswer(answer).kind == AnswerKind::Unanswered) {
    ShowWarning(this, kOrdersUnanswered);
    return;
  }
  const JsonDocument list = answer.SubDocument("list");
  if (list.Count("") < 1) {
    ShowMessage(this, "暂无订单");
    return;
  }
  FillShipList(list);
}

void BulkShipWindow::FillShipList(const JsonDocument& list) {
  ui.orderList->clear();
  const int count = list.Count("");
  QList<QTreeWidgetItem*> rows;
  rows.reserve(count);
  for (int index = 0; index < count; ++index) {
    const ShipListRow cells = ShipListRowOf(list.ElementDocument(index, ""), index + 1);
    auto* row = new QTreeWidgetItem;
    for (int column = 0; column < kShipListColumns; ++column) row->setText(column, Q(cells[column]));
    rows.append(row);
  }
  ui.orderList->addTopLevelItems(rows);
  // The first rows fit the columns to their texts; after that the widths the user set stay.
  if (!columnsFitted_ && count > 0) {
    for (int column = 0; column < kShipListColumns; ++column) ui.orderList->resizeColumnToContents(column);
    columnsFitted_ = true;
  }
  ShowRowCount();
}

void BulkShipWindow::ShowRowCount() {
  ui.rowCount->setText(Q("列表中共 " + std::to_string(ui.orderList->topLevelItemCount()) + " 条订单"));
}

void BulkShipWindow::LayOut() {
  ui.queryGroup->setGeometry(0, 0, width(), 130);
  // A wider window gives the count and the run's closing counts the room they need on fewer lines.
  ui.queryPanel->resize(std::max(kQueryPanelWidth, width() - 24), ui.queryPanel->height());
  for (QLabel* label : {ui.rowCount, ui.shippingProgress}) {
    if (label != nullptr) label->resize(ui.queryPanel->width() - label->x() - 2, label->height());
  }
  ui.orderList->setGeometry(7, 140, width() - 15, height() - 150);
}

void BulkShipWindow::RemoveSelectedOrders() {
  if (shipping_) return;
  QTreeWidget* list = ui.orderList;
  for (int index = 0; index < list->topLevelItemCount();) {
    QTreeWidgetItem* row = list->topLevelItem(index);
    if (row->isSelected()) {
      delete list->takeTopLevelItem(index);
      continue;
    }
    row->setText(0, QString::number(index + 1));
    ++index;
  }
  ShowRowCount();
}

void BulkShipWindow::CopyCellText(const QPoint& point) {
  const QModelIndex cell = ui.orderList->indexAt(point);
  // Outside every row there is no cell, and the clipboard keeps what it held.
  if (!cell.isValid()) return;
  const QString text = cell.data().toString();
  QApplication::clipboard()->setText(text);
  ShowMessage(this, "复制成功" + S(text));
}

void BulkShipWindow::AddCopyAndExport() {
  ui.copyRowsAction = ui.popupMenu->addAction(QString::fromUtf8("复制选中行"));
  ui.copyRowsAction->setShortcut(QKeySequence::Copy);
  ui.copyRowsAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  ui.orderList->addAction(ui.copyRowsAction);
  connect(ui.copyRowsAction, &QAction::triggered, this, &BulkShipWindow::CopySelectedOrders);
  ui.exportAction = ui.popupMenu->addAction(QString::fromUtf8("导出"));
  connect(ui.exportAction, &QAction::triggered, this, &BulkShipWindow::ExportShipList);
}

void BulkShipWindow::CopySelectedOrders() { CopySelectedRows(ui.orderList); }

void BulkShipWindow::ExportShipList() { ExportTableToFile(this, ListTable(ui.orderList, false), "淘宝批量发货"); }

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
