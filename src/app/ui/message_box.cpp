/*
 * Sends every message, warning and question through Show, which passes the call to the installed
 * handler or, when there is none, opens a modal Qt box. Only AskYesNo uses the answer.
 */
#include "app/ui/message_box.hpp"

#include <QMessageBox>
#include <QString>

#include "app/ui/qt_text.hpp"

namespace tessaloy {
namespace {
// The handler is created on first use, so it can be set at any point of program start.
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
      // No is the default button, so pressing Enter at once does not agree, and anything other
      // than Yes gives false.
      return QMessageBox::question(call.parent, Q(call.title), Q(call.text), QMessageBox::Yes | QMessageBox::No,
                                   QMessageBox::No) == QMessageBox::Yes;
  }
  return false;
}
}  // namespace

void SetMessageBoxHandler(MessageBoxHandler handler) { Handler() = std::move(handler); }

void ShowMessage(QWidget* parent, const std::string& text, const std::string& title) {
  Show({parent, text, title, MessageKind::Information});
}

void ShowWarning(QWidget* parent, const std::string& text, const std::string& title) {
  Show({parent, text, title, MessageKind::Warning});
}

bool AskYesNo(QWidget* parent, const std::string& text, const std::string& title) {
  return Show({parent, text, title, MessageKind::Question});
}

}  // namespace tessaloy
