#include "widgets/message_box.hpp"

#include <QFont>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QString>

#include "widgets/qt_text.hpp"

namespace tessaloy {
namespace {
// An answer can carry a message of any length (megabytes from a broken server); a box that long can be
// neither laid out nor read, so only its start is shown.
constexpr qsizetype kMaxShownCharacters = 1000;
// What a window manager's frame takes beside a box's title: its icon and three buttons.
constexpr int kTitleFrameRoom = 140;

std::string ShownText(const std::string& text) {
  if (text.size() <= static_cast<size_t>(kMaxShownCharacters)) return text;  // bytes >= characters
  QString shown = Q(text);
  if (shown.size() <= kMaxShownCharacters) return text;
  qsizetype end = kMaxShownCharacters;
  if (shown.at(end - 1).isHighSurrogate()) --end;
  shown.truncate(end);
  return S(shown + QStringLiteral("……"));
}

MessageBoxHandler& Handler() {
  static MessageBoxHandler handler;
  return handler;
}

std::string& Title() {
  static std::string title;
  return title;
}

bool ShowBox(const MessageBoxCall& call) {
  QMessageBox box(call.parent);
  box.setWindowTitle(Q(call.title));
  // QMessageBox guesses rich text from the first tag it sees; a receiver or shop name may hold one.
  box.setTextFormat(Qt::PlainText);
  box.setText(Q(call.text));
  if (!call.details.empty()) box.setDetailedText(Q(call.details));  // always plain text
  QPushButton* accept = nullptr;
  QPushButton* answer = nullptr;  // Enter and Esc: OK, or No for a question
  switch (call.kind) {
    case MessageKind::Information:
      box.setIcon(QMessageBox::Information);
      accept = answer = box.addButton(QMessageBox::Ok);
      break;
    case MessageKind::Warning:
      box.setIcon(QMessageBox::Warning);
      accept = answer = box.addButton(QMessageBox::Ok);
      break;
    case MessageKind::Question:
      box.setIcon(QMessageBox::Question);
      if (call.yesCaption.empty()) {
        accept = box.addButton(QMessageBox::Yes);
        answer = box.addButton(QMessageBox::No);
      } else {
        accept = box.addButton(Q(call.yesCaption), QMessageBox::AcceptRole);
        answer = box.addButton(Q(call.noCaption), QMessageBox::RejectRole);
      }
      break;
  }
  box.setDefaultButton(answer);
  box.setEscapeButton(answer);
  // A box narrower than its title has the title cut by the window manager, beside its frame buttons.
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    QFont titleFont = box.font();
    titleFont.setBold(true);
    const int titleWidth = QFontMetrics(titleFont).horizontalAdvance(box.windowTitle()) + kTitleFrameRoom;
    grid->addItem(new QSpacerItem(titleWidth, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0,
                  1, grid->columnCount());
  }
  box.exec();
  return box.clickedButton() == accept && call.kind == MessageKind::Question;
}

bool Show(MessageBoxCall call) {
  call.text = ShownText(call.text);
  call.title = Title().empty() ? std::string("Tessaloy") : Title();
  if (Handler()) return Handler()(call);
  return ShowBox(call);
}
}  // namespace

void SetMessageBoxHandler(MessageBoxHandler handler) { Handler() = std::move(handler); }

void SetMessageTitle(const std::string& title) { Title() = title; }

void ShowMessage(QWidget* parent, const std::string& text, const MessageDetails& details) {
  Show({parent, text, "", MessageKind::Information, details.text});
}

void ShowWarning(QWidget* parent, const std::string& text, const MessageDetails& details) {
  Show({parent, text, "", MessageKind::Warning, details.text});
}

bool AskYesNo(QWidget* parent, const std::string& text, const MessageDetails& details) {
  return Show({parent, text, "", MessageKind::Question, details.text});
}

bool AskCloseOrCancel(QWidget* parent, const std::string& text) {
  return Show({parent, text, "", MessageKind::Question, "", "关闭", "取消"});
}

}  // namespace tessaloy
