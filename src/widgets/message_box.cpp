#include "widgets/message_box.hpp"

#include <QMessageBox>
#include <QString>

#include "widgets/qt_text.hpp"

namespace tessaloy {
namespace {
// An answer can carry a message of any length (megabytes from a broken server); a box that long can be
// neither laid out nor read, so only its start is shown.
constexpr qsizetype kMaxShownCharacters = 1000;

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

bool Show(const MessageBoxCall& call) {
  if (Handler()) return Handler()(call);
  switch (call.kind) {
    case MessageKind::Information:
      QMessageBox::information(call.parent, Q(call.title), Q(call.text), QMessageBox::Ok);
      return true;
    case MessageKind::Warning:
      QMessageBox::warning(call.parent, Q(call.title), Q(call.text), QMessageBox::Ok);
      return true;
    case MessageKind::Question:
      return QMessageBox::question(call.parent, Q(call.title), Q(call.text), QMessageBox::Yes | QMessageBox::No,
                                   QMessageBox::No) == QMessageBox::Yes;
  }
  return false;
}
}  // namespace

void SetMessageBoxHandler(MessageBoxHandler handler) { Handler() = std::move(handler); }

void ShowMessage(QWidget* parent, const std::string& text, const std::string& title) {
  Show({parent, ShownText(text), title, MessageKind::Information});
}

void ShowWarning(QWidget* parent, const std::string& text, const std::string& title) {
  Show({parent, ShownText(text), title, MessageKind::Warning});
}

bool AskYesNo(QWidget* parent, const std::string& text, const std::string& title) {
  return Show({parent, ShownText(text), title, MessageKind::Question});
}

}  // namespace tessaloy
