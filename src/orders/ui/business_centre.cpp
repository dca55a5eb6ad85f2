#include "orders/ui/business_centre.hpp"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>

#include "app/program.hpp"
#include "app/settings.hpp"
#include "app/ui/main_window.hpp"
#include "app/ui/message_box.hpp"
#include "bulkship/ui/bulk_ship_window.hpp"
#include "orders/differentiator.hpp"
#include "orders/gift_price.hpp"
#include "orders/member_login.hpp"
#include "orders/purchase.hpp"
#include "orders/receiver_address.hpp"
#include "support/http_text.hpp"
#include "support/json_document.hpp"
#include "support/text.hpp"

namespace tessaloy {
namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QString& text) { return text.toStdString(); }

// The edit boxes keep lines apart with "\n"; the program's texts use CR LF.
std::string EditText(const QPlainTextEdit* edit) { return S(edit->toPlainText().replace('\n', "\r\n")); }
void SetEditText(QPlainTextEdit* edit, const std::string& text) {
  edit->setPlainText(Q(text).replace("\r\n", "\n"));
}

// A button stays disabled while its request is under way, so a double click cannot send it twice.
class BusyButton {
 public:
  explicit BusyButton(QPushButton* button) : button_(button) { button_->setEnabled(false); }
  ~BusyButton() {
    if (button_) button_->setEnabled(true);
  }
  BusyButton(const BusyButton&) = delete;
  BusyButton& operator=(const BusyButton&) = delete;

 private:
  QPointer<QPushButton> button_;
};

// The list entry of the combo box's selected item (its item data k is entry k); empty when none.
std::string SelectedEntry(const QComboBox* combo, const std::vector<std::string>& entries) {
  if (combo->currentIndex() < 0) return {};
  const int k = combo->currentData().toInt();
  if (k < 1 || k > static_cast<int>(entries.size())) return {};
  return entries[k - 1];
}

std::string EntryMember(const std::string& entry, const char* member) {
  JsonDocument document;
  document.Parse(entry, false);
  return document.GetText(member);
}

const QStringList kCheckedListHeaders = {"序号(点击反选)", "姓名", "电话", "省", "市", "区", "详细地址", "订单编号"};

QTreeWidgetItem* CheckedRow(int number, const ReceiverAddress& r) {
  auto* row = new QTreeWidgetItem(QStringList{QString::number(number), Q(r.name), Q(r.mobile), Q(r.province),
                                              Q(r.city), Q(r.district), Q(r.address), Q(r.zipcode)});
  row->setCheckState(0, Qt::Checked);
  return row;
}

void AppendCheckedRows(QTreeWidget* list, const std::vector<ReceiverAddress>& receivers) {
  QList<QTreeWidgetItem*> rows;
  rows.reserve(static_cast<qsizetype>(receivers.size()));
  int number = list->topLevelItemCount();
  for (const ReceiverAddress& receiver : receivers) rows.append(CheckedRow(++number, receiver));
  list->addTopLevelItems(rows);
}

ReceiverAddress RowReceiver(const QTreeWidgetItem* row) {
  return {S(row->text(1)), S(row->text(2)), S(row->text(3)), S(row->text(4)),
          S(row->text(5)), S(row->text(6)), S(row->text(7))};
}

std::vector<ReceiverAddress> ListedReceivers(const QTreeWidget* list, bool checkedOnly) {
  std::vector<ReceiverAddress> receivers;
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* row = list->topLevelItem(i);
    if (!checkedOnly || row->checkState(0) == Qt::Checked) receivers.push_back(RowReceiver(row));
  }
  return receivers;
}

}  // namespace

BusinessCentre::BusinessCentre(MainWindow& window, Program& program) : window_(window), program_(program) {
  MainWindow::Controls& ui = window_.ui;
  ui.checkedList->setColumnCount(kCheckedListHeaders.size());
  ui.checkedList->setHeaderLabels(kCheckedListHeaders);
  ui.checkedList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  ui.checkedList->header()->setSectionsClickable(true);
  ui.checkedList->setContextMenuPolicy(Qt::CustomContextMenu);

  connect(ui.loginButton, &QPushButton::clicked, this, &BusinessCentre::Login);
  connect(ui.giftList, &QComboBox::currentIndexChanged, this, &BusinessCentre::RefreshGiftPrice);
  connect(ui.checkButton, &QPushButton::clicked, this, [this] {
    CheckAddresses();
    RefreshGiftPrice();
  });
  connect(ui.differentiatorButton, &QPushButton::clicked, this, &BusinessCentre::ToggleDifferentiator);
  connect(ui.differentiateButton, &QPushButton::clicked, this, &BusinessCentre::DifferentiateOrders);
  connect(ui.purchaseButton, &QPushButton::clicked, this, &BusinessCentre::PurchaseGifts);
  connect(ui.bulkShipButton, &QPushButton::clicked, this, [this] { OpenBulkShipping(window_, program_); });
  connect(ui.checkedList->header(), &QHeaderView::sectionClicked, this, [this](int column) {
    if (column == 0) InvertChecks();
  });
  connect(ui.checkedList, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    window_.ui.popupMenu->popup(window_.ui.checkedList->viewport()->mapToGlobal(at));
  });
  connect(ui.deleteSelectedAction, &QAction::triggered, this, &BusinessCentre::DeleteSelectedRows);
}

void BusinessCentre::Login() {
  MainWindow::Controls& ui = window_.ui;
  BusyButton busy(ui.loginButton);
  {
    JsonDocument answer = program_.memberClient.FetchUserInfo(S(ui.userName->text()), S(ui.password->text()));
    if (answer.GetText("status") != "1" || program_.memberClient.UserName().empty()) {
      ShowMessage(&window_, kLoginFailed);
      return;
    }
  }
  ui.levelLabel->setText(Q(program_.memberClient.Level()));
  ui.balanceLabel->setText(Q(program_.memberClient.Balance()));
  ShowMessage(&window_, kLoginSucceeded);
  LoadGifts();
  LoadSenderAddresses();
  LogInMemberCentre();
  WriteRememberedLogin(window_.RunDirectory(), ui.rememberPassword->isChecked(), S(ui.userName->text()),
                       S(ui.password->text()));
}

void BusinessCentre::LoadGifts() {
  MainWindow::Controls& ui = window_.ui;
  JsonDocument answer = program_.memberClient.FetchGifts();
  // Filling the box is not a selection by the user: the price refresh waits for one.
  QSignalBlocker quiet(ui.giftList);
  ui.giftList->clear();
  program_.giftList.clear();
  int selected = -1;
  if (answer.GetText("status") == "1") {
    const std::string preselected = answer.GetText("lipin_in");
    const int count = answer.Count("list");
    for (int k = 1; k <= count; ++k) {
      JsonDocument gift = answer.ElementDocument(k - 1, "list");
      ui.giftList->insertItem(k - 1, Q(gift.GetText("lipin")), k);
      program_.giftList.push_back(gift.ToText());
      if (preselected == gift.GetText("item_id")) {
        selected = k - 1;
        ui.giftAddressLabel->setText(Q(gift.GetText("faddress")));
        ui.giftPriceLabel->setText(Q(GiftUnitPriceCaption(gift.GetText("price"))));
      }
    }
  }
  ui.giftList->setCurrentIndex(selected);  // inserting into an empty box selects its first item
}

void BusinessCentre::LoadSenderAddresses() {
  MainWindow::Controls& ui = window_.ui;
  JsonDocument answer = program_.memberClient.FetchSenderAddresses();
  ui.senderAddressList->clear();
  program_.senderAddressList.clear();
  int selected = -1;
  if (answer.GetText("status") == "1") {
    const std::string preselected = answer.GetText("address_in");
    const int count = answer.Count("list");
    for (int k = 1; k <= count; ++k) {
      JsonDocument address = answer.ElementDocument(k - 1, "list");
      // Shown in the receiver line's own form.
      const ReceiverAddress sender{address.GetText("consignee"), address.GetText("mobile"),
                                   address.GetText("province"),  address.GetText("city"),
                                   address.GetText("district"),  address.GetText("address"),
                                   address.GetText("zipcode")};
      ui.senderAddressList->insertItem(k - 1, Q(ReceiverLine(sender)), k);
      program_.senderAddressList.push_back(address.ToText());
      if (preselected == address.GetText("address_id")) selected = k - 1;
    }
  }
  ui.senderAddressList->setCurrentIndex(selected);
}

void BusinessCentre::LogInMemberCentre() {
  QPointer<WebView> view = window_.ui.memberCentreView;
  const std::string host = program_.siteProfile.Host();
  view->ClearCookies();
  view->PostForm(MemberCentreLoginUrl(host),
                 MemberCentreLoginBody(program_.memberClient.UserName(), program_.memberClient.Password()),
                 MemberCentreLoginHeaders(), [view, host] {
                   if (view) view->Navigate("http://" + host);
                 });
}

void BusinessCentre::CheckAddresses() {
  MainWindow::Controls& ui = window_.ui;
  if (ui.giftList->currentIndex() < 0) return ShowMessage(&window_, kChooseGiftFirst);
  if (ui.senderAddressList->currentIndex() < 0) return ShowMessage(&window_, kChooseSenderFirst);
  ui.checkedList->clear();
  const std::string typed = EditText(ui.receiverEdit);
  const std::string normalised = NormaliseReceiverText(typed);
  if (normalised != typed) SetEditText(ui.receiverEdit, normalised);
  const ReceiverCheck check = CheckReceiverText(normalised);
  AppendCheckedRows(ui.checkedList, check.receivers);
  if (!check.message.empty()) return ShowMessage(&window_, check.message);
  RefreshGiftPrice();
}

void BusinessCentre::RefreshGiftPrice() {
  MainWindow::Controls& ui = window_.ui;
  if (ui.giftList->currentIndex() < 0) return;
  const std::string gift = SelectedEntry(ui.giftList, program_.giftList);
  const std::string price = EntryMember(gift, "price");
  if (price.empty()) {
    ui.giftAddressLabel->clear();
    ui.giftPriceLabel->clear();
    return;
  }
  ui.giftAddressLabel->setText(Q(EntryMember(gift, "faddress")));
  ui.giftPriceLabel->setText(Q(GiftPriceCaption(price, ui.checkedList->topLevelItemCount())));
}

void BusinessCentre::ToggleDifferentiator() {
  QGroupBox* group = window_.ui.differentiatorGroup;
  group->setHidden(!group->isHidden());
}

void BusinessCentre::DifferentiateOrders() {
  MainWindow::Controls& ui = window_.ui;
  BusyButton busy(ui.differentiateButton);
  ui.differentiatorGroup->hide();
  JsonDocument answer = program_.memberClient.QueryOrderBySn(EditText(ui.differentiatorEdit), EditText(ui.receiverEdit));
  const std::string status = answer.GetText("status");
  const std::string msg = answer.GetText("msg");
  if (JudgeAnswer(status, msg) == AnswerKind::Accepted) {
    SetEditText(ui.receiverEdit, TrimText(answer.GetText("address")));
    CheckAddresses();
  }
  ShowMessage(&window_, DifferentiatorMessage(status, msg));
}

void BusinessCentre::PurchaseGifts() {
  MainWindow::Controls& ui = window_.ui;
  BusyButton busy(ui.purchaseButton);
  if (ui.giftList->currentIndex() < 0) return ShowMessage(&window_, kChooseGiftFirst);
  if (ui.senderAddressList->currentIndex() < 0) return ShowMessage(&window_, kChooseSenderFirst);
  if (ui.checkedList->topLevelItemCount() == 0) return ShowMessage(&window_, kCheckAddressesFirst);
  const std::string itemId = EntryMember(SelectedEntry(ui.giftList, program_.giftList), "item_id");
  const std::string addressId =
      EntryMember(SelectedEntry(ui.senderAddressList, program_.senderAddressList), "address_id");
  const std::string receipt = ReceiverLinesText(ListedReceivers(ui.checkedList, true));
  JsonDocument answer =
      program_.memberClient.PlaceOrder(OrderParameters(itemId, addressId, EncodeParam(receipt)));
  const std::string status = answer.GetText("status");
  const std::string msg = answer.GetText("msg");
  ShowMessage(&window_, PurchaseMessage(status, msg));
  // Only a placed order clears what the shop keeper prepared; otherwise it stays for another try.
  if (JudgeAnswer(status, msg) != AnswerKind::Accepted) return;
  ui.checkedList->clear();
  ui.receiverEdit->clear();
  OpenBulkShipping(window_, program_);
}

void BusinessCentre::InvertChecks() {
  QTreeWidget* list = window_.ui.checkedList;
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    QTreeWidgetItem* row = list->topLevelItem(i);
    row->setCheckState(0, row->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
  }
}

void BusinessCentre::DeleteSelectedRows() {
  MainWindow::Controls& ui = window_.ui;
  qDeleteAll(ui.checkedList->selectedItems());
  for (int i = 0; i < ui.checkedList->topLevelItemCount(); ++i) {
    ui.checkedList->topLevelItem(i)->setText(0, QString::number(i + 1));
  }
  SetEditText(ui.receiverEdit, ReceiverLinesText(ListedReceivers(ui.checkedList, false)));
  RefreshGiftPrice();
}

}  // namespace tessaloy
