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
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QTreeWidget>

#include <ctime>

#include "orders/address_recognition.hpp"
#include "orders/checked_address_list.hpp"
#include "platform/differentiator.hpp"
#include "orders/gift_list.hpp"
#include "orders/gift_price.hpp"
#include "orders/member_lists.hpp"
#include "orders/purchase.hpp"
#include "orders/purchase_ledger.hpp"
#include "orders/purchase_run.hpp"
#include "orders/receiver_address.hpp"
#include "orders/receiver_box_state.hpp"
#include "orders/sender_address_list.hpp"
#include "platform/member_client.hpp"
#include "platform/member_login.hpp"
#include "platform/platform_answer.hpp"
#include "settings/settings.hpp"
#include "support/event_pump.hpp"
#include "support/http_text.hpp"
#include "support/text.hpp"
#include "widgets/controls.hpp"
#include "widgets/list_export.hpp"
#include "widgets/message_box.hpp"
#include "widgets/qt_text.hpp"
#include "widgets/ui_event_pump.hpp"

namespace tessaloy {
namespace {

// The edit boxes keep lines apart with "\n"; the program's texts use CR LF.
std::string EditText(const QPlainTextEdit* edit) { return S(edit->toPlainText().replace('\n', "\r\n")); }
// Replaces the whole text as one edit, so that Ctrl+Z brings the earlier text back like any other edit.
void SetEditText(QPlainTextEdit* edit, const std::string& text) {
  QTextCursor cursor(edit->document());
  cursor.beginEditBlock();
  cursor.select(QTextCursor::Document);
  cursor.insertText(Q(text).replace("\r\n", "\n"));
  cursor.endEditBlock();
}

// Highlights the given line (0-based, lines as the box shows them) and brings it into view.
void SelectLine(QPlainTextEdit* edit, int line) {
  const QTextBlock block = edit->document()->findBlockByNumber(line);
  if (!block.isValid()) return;
  QTextCursor cursor(block);
  cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  edit->setTextCursor(cursor);
  edit->ensureCursorVisible();
}

// The kept entry text of the combo box's selected item (its item data k is entry k); empty when none.
template <typename Entry>
Entry SelectedEntry(const QComboBox* combo, const std::vector<Entry>& entries) {
  if (combo->currentIndex() < 0) return {};
  const int k = combo->currentData().toInt();
  if (k < 1 || k > static_cast<int>(entries.size())) return {};
  return entries[k - 1];
}

const QStringList kCheckedListHeaders = {"序号(点击反选)", "姓名", "电话", "省", "市", "区", "详细地址", "订单编号"};

QTreeWidgetItem* CheckedRow(int number, const ListedRow& listed) {
  const ReceiverAddress& r = listed.receiver;
  auto* row = new QTreeWidgetItem(QStringList{QString::number(number), Q(r.name), Q(r.mobile), Q(r.province),
                                              Q(r.city), Q(r.district), Q(r.address), Q(r.zipcode)});
  row->setCheckState(0, listed.checked ? Qt::Checked : Qt::Unchecked);
  return row;
}

}  // namespace


BusinessCentre::BusinessCentre(QWidget* page, MemberClient& memberClient, MemberLists& lists,
                               BusinessCentreFiles files, BusinessCentreLinks links)
    : memberClient_(memberClient),
      lists_(lists),
      files_(std::move(files)),
      links_(std::move(links)),
      page_(page),
      presentOrders_(std::make_shared<PresentOrders>()) {
  BuildControls(page);
  const RememberedLogin login = ReadRememberedLogin(files_.loginFile);
  ui_.rememberPassword->setChecked(login.rememberPassword);
  ui_.userName->setText(Q(login.loginName));
  ui_.password->setText(Q(login.password));

  Controls& ui = ui_;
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
  connect(ui.bulkShipButton, &QPushButton::clicked, this, [this] { OpenBulkShipping(); });
  connect(ui.checkedList->header(), &QHeaderView::sectionClicked, this, [this](int column) {
    if (column == 0) InvertChecks();
  });
  connect(ui.checkedList, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    ui_.popupMenu->popup(ui_.checkedList->viewport()->mapToGlobal(at));
  });
  connect(ui.deleteSelectedAction, &QAction::triggered, this, &BusinessCentre::DeleteSelectedRows);
  // The shop keeper's check marks go to the list; the program's own changes come from it (signals blocked).
  connect(ui.checkedList, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* row, int column) {
    if (column != 0) return;
    const int i = ui_.checkedList->indexOfTopLevelItem(row);
    if (i >= 0) checkedRows_.SetChecked(static_cast<std::size_t>(i), row->checkState(0) == Qt::Checked);
  });
  AddExportAndRecognition();

  // Lines not yet bought are money: they come back at the next start, whatever ended this one.
  if (!files_.receivers.empty()) {
    if (const std::optional<std::string> kept = ReadKeptReceivers(files_.receivers))
      ui.receiverEdit->setPlainText(Q(*kept).replace("\r\n", "\n"));
  }
  presentOrders_->ReadFrom(EditText(ui.receiverEdit));
  presentTimer_ = new QTimer(this);
  presentTimer_->setSingleShot(true);
  presentTimer_->setInterval(300);
  connect(presentTimer_, &QTimer::timeout, this, [this] { presentOrders_->ReadFrom(EditText(ui_.receiverEdit)); });
  keepTimer_ = new QTimer(this);
  keepTimer_->setSingleShot(true);
  keepTimer_->setInterval(500);
  connect(keepTimer_, &QTimer::timeout, this, &BusinessCentre::KeepReceiverText);
  connect(ui.receiverEdit, &QPlainTextEdit::textChanged, this, &BusinessCentre::ReceiverTextChanged);
}

BusinessCentre::~BusinessCentre() {
  if (keepTimer_->isActive()) KeepReceiverText();
}

// Started only when idle, so that a steady stream of changes (typing, a fetch) still gets read and kept.
void BusinessCentre::ReceiverTextChanged() {
  if (!presentTimer_->isActive()) presentTimer_->start();
  if (!keepTimer_->isActive() && !files_.receivers.empty()) keepTimer_->start();
}

void BusinessCentre::KeepReceiverText() {
  keepTimer_->stop();
  if (!files_.receivers.empty()) KeepReceivers(files_.receivers, EditText(ui_.receiverEdit));
}

void BusinessCentre::ShowCheckedRows() {
  QTreeWidget* list = ui_.checkedList;
  const QSignalBlocker quiet(list);
  list->clear();
  QList<QTreeWidgetItem*> rows;
  rows.reserve(static_cast<qsizetype>(checkedRows_.Size()));
  int number = 0;
  for (const ListedRow& row : checkedRows_.Rows()) rows.append(CheckedRow(++number, row));
  list->addTopLevelItems(rows);
}

void BusinessCentre::ShowChecks() {
  QTreeWidget* list = ui_.checkedList;
  const QSignalBlocker quiet(list);
  const std::vector<ListedRow>& rows = checkedRows_.Rows();
  for (int i = 0; i < list->topLevelItemCount() && i < static_cast<int>(rows.size()); ++i)
    list->topLevelItem(i)->setCheckState(0, rows[static_cast<std::size_t>(i)].checked ? Qt::Checked : Qt::Unchecked);
}

void BusinessCentre::BuildControls(QWidget* page) {
  Controls& ui = ui_;
  ui.background = Group(page, "背景_分组框", 0, 20, 800, 530);

  ui.memberGroup = Group(page, "分组框1", 5, 32, 421, 168, "会员信息");
  QWidget* g = ui.memberGroup;
  Label(g, "标签1", 5, 24, 40, 24, "用户名");
  ui.userName = Make<QLineEdit>(g, "用户帐号框", 45, 24, 272, 24);
  Label(g, "标签2", 6, 63, 40, 24, "密  码");
  ui.password = Make<QLineEdit>(g, "用户密码框", 45, 64, 272, 27);
  ui.password->setEchoMode(QLineEdit::Password);
  ui.password->setStyleSheet("lineedit-password-character: 42");  // "*"
  ui.loginButton = Button(g, "登陆按扭", 320, 24, 80, 32, "登陆");
  ui.rememberPassword = Make<QCheckBox>(g, "记住密码", 327, 70, 80, 24);
  ui.rememberPassword->setText("记住密码");
  Label(g, "标签3", 5, 96, 56, 24, "会员余额：");
  ui.balanceLabel = Label(g, "标签会员余额", 61, 96, 80, 24);
  Label(g, "标签4", 5, 128, 56, 24, "会员等级：");
  ui.levelLabel = Label(g, "标签会员等级", 61, 128, 80, 24);

  ui.shippingGroup = Group(page, "分组框2", 8, 216, 416, 136, "发货信息");
  g = ui.shippingGroup;
  Label(g, "标签5", 4, 19, 56, 24, "礼品类型");
  ui.giftList = Make<QComboBox>(g, "礼品列表", 58, 21, 342, 20);
  Label(g, "标签6", 4, 48, 48, 24, "发货地址");
  ui.senderAddressList = Make<QComboBox>(g, "发货地址列表", 59, 50, 338, 20);
  ui.giftAddressLabel = Label(g, "当前选择的礼品地址", 12, 76, 372, 24);
  ui.giftPriceLabel = Label(g, "标签礼品价格", 12, 104, 380, 24);

  ui.functionGroup = Group(page, "分组框_功能区", 7, 368, 417, 176, "功能区");
  g = ui.functionGroup;
  ui.differentiatorButton = Button(g, "订单区分器_按钮", 8, 24, 128, 32, "订单区分器");
  ui.checkButton = Button(g, "按钮1", 144, 24, 144, 32, "检测格式是否正确");
  ui.purchaseButton = Button(g, "下单按扭", 296, 24, 104, 32, "购买当前类型");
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
  ui.differentiatorGroup->setAutoFillBackground(true);  // it lies over the receiver box
  ui.differentiatorGroup->hide();

  // The groups on the left keep their size whatever the window's: a smaller window scrolls them into view.
  const QRect left =
      ui.memberGroup->geometry().united(ui.shippingGroup->geometry()).united(ui.functionGroup->geometry());
  constexpr int kMargin = 6;
  page->setMinimumSize(left.right() + 1 + kMargin, left.bottom() + 1 + kMargin);

  // The pop-up menu belongs to the window, as every pop-up of the program does.
  ui.popupMenu = new QMenu("右键菜单", page->window());
  ui.popupMenu->setObjectName("右键菜单");
  ui.deleteSelectedAction = ui.popupMenu->addAction("删除选中");
}

QWidget* BusinessCentre::ShopArea() const { return ui_.functionGroup; }

ReceiverBox BusinessCentre::ReceiverBoxHooks() const {
  QPlainTextEdit* edit = ui_.receiverEdit;
  const std::shared_ptr<PresentOrders> present = presentOrders_;
  QPointer<QPushButton> differentiate = ui_.differentiateButton;
  QPointer<QAction> deleteSelected = ui_.deleteSelectedAction;
  return {.contains = [present](const std::string& orderNumber) {
            return !orderNumber.empty() && present->Contains(orderNumber);
          },
          // A cursor of its own, so the user's caret and selection keep their place. A box that does not end
          // in a line break has its last line being typed: the lines go before that line.
          .append = [edit, present](const std::string& text) {
            QTextDocument* document = edit->document();
            QTextCursor at(document);
            at.movePosition(QTextCursor::End);
            if (document->lastBlock().length() > 1) at.movePosition(QTextCursor::StartOfBlock);
            at.insertText(Q(text).replace("\r\n", "\n"));
            for (std::string_view line : SplitView(text, "\r\n")) present->AddLine(line);
          },
          // Both rewrite the whole box, under the lines the fetch is adding. A fetch starts from the box as
          // it stands, not as it stood before the last edit's pause.
          .busy = [edit, present, differentiate, deleteSelected](bool running) {
            if (running) present->ReadFrom(EditText(edit));
            if (differentiate) differentiate->setEnabled(!running);
            if (deleteSelected) deleteSelected->setEnabled(!running);
          }};
}

void BusinessCentre::ApplySizeRules(const QSize& tab) {
  Controls& ui = ui_;
  const auto setWidth = [](QWidget* w, int width) { w->resize(width, w->height()); };
  const auto setHeight = [](QWidget* w, int height) { w->resize(w->width(), height); };
  // Each value is read back from the control just set, as the toolkit applied it.
  setWidth(ui.background, tab.width());
  setHeight(ui.background, tab.height() - 40);
  setWidth(ui.receiverArea, tab.width() - 440);
  setHeight(ui.receiverArea, tab.height() - 65);
  setWidth(ui.uncheckedGroup, ui.receiverArea->width() - 10);
  setHeight(ui.uncheckedGroup, ui.receiverArea->height() / 2 - 15);
  ui.checkedGroup->move(ui.checkedGroup->x(), ui.uncheckedGroup->height() + 40);
  setWidth(ui.checkedGroup, ui.receiverArea->width() - 10);
  setHeight(ui.checkedGroup, ui.receiverArea->height() / 2 - 15);
  setWidth(ui.receiverEdit, ui.uncheckedGroup->width() - 10);
  setHeight(ui.receiverEdit, ui.uncheckedGroup->height() - 25);
  setWidth(ui.checkedList, ui.checkedGroup->width() - 10);
  setHeight(ui.checkedList, ui.checkedGroup->height() - 25);
}

void BusinessCentre::Login() {
  Controls& ui = ui_;
  BusyButton busy(ui.loginButton);
  const WaitingFor waiting("正在登陆");
  const std::string listsMember = memberClient_.UserName();  // whose lists the boxes hold
  const PlatformAnswer answer =
      ReadPlatformAnswer(memberClient_.FetchUserInfo(S(ui.userName->text()), S(ui.password->text())));
  if (memberClient_.Stopped()) return ShowMessage(page_->window(), StoppedWaitMessage());
  if (answer.kind == AnswerKind::Unanswered) return ShowWarning(page_->window(), kLoginUnanswered);
  if (!answer.Accepted() || memberClient_.UserName().empty()) return ShowWarning(page_->window(), kLoginFailed);
  ui.levelLabel->setText(Q(memberClient_.Level()));
  ui.balanceLabel->setText(Q(memberClient_.Balance()));
  ShowMessage(page_->window(), kLoginSucceeded);
  const bool sameMember = listsMember == memberClient_.UserName();
  LoadGifts(sameMember);
  LoadSenderAddresses(sameMember);
  if (links_.memberLoggedIn) links_.memberLoggedIn();
  WriteRememberedLogin(files_.loginFile, ui.rememberPassword->isChecked(), S(ui.userName->text()),
                       S(ui.password->text()));
}

// A list that did not come leaves the same member's earlier list and its selection; another member's list
// goes, since buying from it would use gifts and addresses that are not this member's.
void BusinessCentre::LoadGifts(bool sameMember) {
  Controls& ui = ui_;
  const WaitingFor waiting("正在读取礼品列表");
  const GiftListAnswer gifts = ReadGiftList(memberClient_.FetchGifts());
  if (!gifts.answer.Accepted()) {
    if (memberClient_.Stopped()) ShowMessage(page_->window(), StoppedWaitMessage());
    else ShowWarning(page_->window(), ListNotReadMessage("礼品列表", gifts.answer));
    if (sameMember) return;
  }
  // Filling the box is not a selection by the user: the price refresh waits for one.
  QSignalBlocker quiet(ui.giftList);
  ui.giftList->clear();
  lists_.gifts.clear();
  for (std::size_t k = 0; k < gifts.entries.size(); ++k) {
    ui.giftList->insertItem(static_cast<int>(k), Q(gifts.entries[k].caption), static_cast<int>(k + 1));
    lists_.gifts.push_back(gifts.entries[k]);
  }
  if (gifts.preselected >= 0) {
    ui.giftAddressLabel->setText(Q(gifts.addressLabel));
    ui.giftPriceLabel->setText(Q(gifts.priceLabel));
  }
  ui.giftList->setCurrentIndex(gifts.preselected);  // inserting into an empty box selects its first item
}

void BusinessCentre::LoadSenderAddresses(bool sameMember) {
  Controls& ui = ui_;
  const WaitingFor waiting("正在读取发货地址");
  const SenderAddressListAnswer senders = ReadSenderAddressList(memberClient_.FetchSenderAddresses());
  if (!senders.answer.Accepted()) {
    if (memberClient_.Stopped()) ShowMessage(page_->window(), StoppedWaitMessage());
    else ShowWarning(page_->window(), ListNotReadMessage("发货地址", senders.answer));
    if (sameMember) return;
  }
  ui.senderAddressList->clear();
  lists_.senderAddresses.clear();
  for (std::size_t k = 0; k < senders.entries.size(); ++k) {
    ui.senderAddressList->insertItem(static_cast<int>(k), Q(senders.entries[k].caption), static_cast<int>(k + 1));
    lists_.senderAddresses.push_back(senders.entries[k]);
  }
  ui.senderAddressList->setCurrentIndex(senders.preselected);
}

void BusinessCentre::CheckAddresses() {
  Controls& ui = ui_;
  if (ui.giftList->currentIndex() < 0) return ShowWarning(page_->window(), kChooseGiftFirst);
  if (ui.senderAddressList->currentIndex() < 0) return ShowWarning(page_->window(), kChooseSenderFirst);
  checkedRows_.Clear();
  const std::string typed = EditText(ui.receiverEdit);
  const std::string normalised = NormaliseReceiverText(typed);
  if (normalised != typed) SetEditText(ui.receiverEdit, normalised);
  const ReceiverCheck check = CheckReceiverText(normalised);
  checkedRows_.Append(check.receivers);
  ShowCheckedRows();
  if (!check.message.empty()) {
    SelectLine(ui.receiverEdit, check.badLine);
    return ShowWarning(page_->window(), check.message);
  }
  RefreshGiftPrice();
}

void BusinessCentre::RefreshGiftPrice() {
  Controls& ui = ui_;
  if (ui.giftList->currentIndex() < 0) return;
  const GiftEntry gift = SelectedEntry(ui.giftList, lists_.gifts);
  if (gift.price.empty()) {
    ui.giftAddressLabel->clear();
    ui.giftPriceLabel->clear();
    return;
  }
  ui.giftAddressLabel->setText(Q(gift.shipFrom));
  ui.giftPriceLabel->setText(Q(GiftPriceCaption(gift.price, static_cast<int>(checkedRows_.Size()))));
}

void BusinessCentre::ToggleDifferentiator() {
  QGroupBox* group = ui_.differentiatorGroup;
  group->setHidden(!group->isHidden());
}

void BusinessCentre::DifferentiateOrders() {
  Controls& ui = ui_;
  BusyButton busy(ui.differentiateButton);
  ui.differentiatorGroup->hide();
  const WaitingFor waiting("正在区分订单");
  const DifferentiatorAnswer kept = ReadDifferentiatorAnswer(
      memberClient_.QueryOrderBySn(EditText(ui.differentiatorEdit), EditText(ui.receiverEdit)));
  if (memberClient_.Stopped()) return ShowMessage(page_->window(), StoppedWaitMessage());
  if (kept.answer.Accepted()) {
    SetEditText(ui.receiverEdit, kept.receiverLines);
    CheckAddresses();
  }
  if (kept.answer.Accepted()) {
    ShowMessage(page_->window(), DifferentiatorMessage(kept.answer));
  } else {
    ShowWarning(page_->window(), DifferentiatorMessage(kept.answer));
  }
}

void BusinessCentre::PurchaseGifts() {
  Controls& ui = ui_;
  BusyButton busy(ui.purchaseButton);
  QWidget* window = page_->window();
  PurchaseChoice choice{.balance = memberClient_.Balance()};
  if (ui.giftList->currentIndex() >= 0) choice.gift = SelectedEntry(ui.giftList, lists_.gifts);
  if (ui.senderAddressList->currentIndex() >= 0)
    choice.sender = SelectedEntry(ui.senderAddressList, lists_.senderAddresses);
  PurchaseLedger ledger;
  const std::string ledgerPath = files_.ledger;
  RunPurchase(checkedRows_, choice,
              {.warn = [window](const std::string& text, const std::string& details) {
                 ShowWarning(window, text, {details});
               },
               .inform = [window](const std::string& text) { ShowMessage(window, text); },
               .ask = [window](const std::string& question, const std::string& details) {
                 return AskYesNo(window, question, {details});
               },
               .findEarlier = [&ledger, ledgerPath](const std::vector<LedgerLine>& lines,
                                                   std::vector<EarlierPurchase>& earlier) {
                 LedgerResult looked = ledger.Open(ledgerPath);
                 if (looked.ok()) looked = ledger.FindEarlier(lines, earlier);
                 return looked;
               },
               .marksChanged = [this] { ShowChecks(); },
               .placeOrder = [this](const std::string& parameters) {
                 const WaitingFor waiting("正在提交订单");
                 return ReadPlatformAnswer(memberClient_.PlaceOrder(parameters));
               },
               .record = [&ledger](const Purchase& purchase) { return ledger.Record(purchase); },
               // Not undoable: bringing bought lines back would invite buying them twice.
               .bought = [this](const std::vector<ReceiverAddress>& bought) {
                 ShowCheckedRows();
                 const std::string kept = TextWithoutBoughtLines(EditText(ui_.receiverEdit), bought);
                 ui_.receiverEdit->setPlainText(Q(kept).replace("\r\n", "\n"));
                 presentOrders_->ReadFrom(kept);
                 KeepReceiverText();  // the bought lines must not come back after a crash
                 RefreshGiftPrice();  // the sum spoke of the rows just bought; the list is empty now
               },
               .refreshBalance =
                   [this] {
                     RefreshBalance();
                     if (links_.purchasePlaced) links_.purchasePlaced();
                   },
               .openBulkShipping = [this](const PlacedPurchase& placed) { OpenBulkShipping(placed); }});
}

void BusinessCentre::RefreshBalance() {
  const WaitingFor waiting("正在刷新余额");
  MemberClient& member = memberClient_;
  if (ReadPlatformAnswer(member.FetchUserInfo(member.UserName(), member.Password())).Accepted())
    ui_.balanceLabel->setText(Q(member.Balance()));
}

void BusinessCentre::OpenBulkShipping(std::optional<PlacedPurchase> purchase) {
  if (links_.openBulkShipping) links_.openBulkShipping(purchase);
}

void BusinessCentre::InvertChecks() {
  checkedRows_.InvertChecks();
  ShowChecks();
}

void BusinessCentre::DeleteSelectedRows() {
  QTreeWidget* list = ui_.checkedList;
  std::vector<std::size_t> selected;
  for (int i = 0; i < list->topLevelItemCount(); ++i)
    if (list->topLevelItem(i)->isSelected()) selected.push_back(static_cast<std::size_t>(i));
  checkedRows_.Remove(selected);
  ShowCheckedRows();
  SetEditText(ui_.receiverEdit, checkedRows_.LinesText());
  RefreshGiftPrice();
}

void BusinessCentre::AddExportAndRecognition() {
  Controls& ui = ui_;
  ui.exportCheckedAction = ui.popupMenu->addAction("导出");
  connect(ui.exportCheckedAction, &QAction::triggered, this, &BusinessCentre::ExportCheckedList);

  ui.recogniseAction = new QAction("识别地址", ui.receiverEdit);
  ui.recogniseAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
  ui.recogniseAction->setShortcutContext(Qt::WidgetShortcut);
  ui.receiverEdit->addAction(ui.recogniseAction);
  connect(ui.recogniseAction, &QAction::triggered, this, &BusinessCentre::RecogniseReceivers);
  ui.receiverEdit->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ui.receiverEdit, &QWidget::customContextMenuRequested, this, &BusinessCentre::ShowReceiverMenu);
}

void BusinessCentre::ShowReceiverMenu(const QPoint& at) {
  // The box's own edit actions stay, with recognition below them.
  QMenu* menu = ui_.receiverEdit->createStandardContextMenu(at);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->addSeparator();
  menu->addAction(ui_.recogniseAction);
  menu->popup(ui_.receiverEdit->viewport()->mapToGlobal(at));
}

void BusinessCentre::ExportCheckedList() {
  TextTable table = ListTable(ui_.checkedList, false);
  table.headers.front() = "序号";  // the column's name, without the header's hint
  const std::string loginFile = files_.loginFile;  // the same folder as the other exports
  ExportTableToFile(page_->window(), table, "检测后地址",
                    {.last = [loginFile] { return ReadSaveFolder(loginFile, "Export"); },
                     .keep = [loginFile](const std::string& folder) { WriteSaveFolder(loginFile, "Export", folder); }});
}

void BusinessCentre::RecogniseReceivers() {
  QPlainTextEdit* edit = ui_.receiverEdit;
  const AddressRecognition recognition = RecogniseAddresses(S(edit->toPlainText()));
  const QString text = Q(recognition.text).replace("\r\n", "\n");
  if (text != edit->toPlainText()) {
    // One edit through the cursor, so that Ctrl+Z brings the pasted text back.
    QTextCursor all(edit->document());
    all.select(QTextCursor::Document);
    all.insertText(text);
  }
  if (recognition.firstUnread) {
    const QTextBlock block = edit->document()->findBlockByNumber(static_cast<int>(*recognition.firstUnread));
    QTextCursor line(block);
    line.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    edit->setTextCursor(line);
    edit->setFocus();
  }
  ShowMessage(page_->window(), RecognitionMessage(recognition));
}

}  // namespace tessaloy
