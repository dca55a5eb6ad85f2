#include "app/ui/message_box.hpp"

#include <QMessageBox>
#include <QString>

#include "app/ui/qt_text.hpp"

namespace tessaloy {
namespace {
MessageBoxHandler& Handler() {
  static MessageBoxHandler handler;
  return handler;
}
}  // namespace

void SetMessageBoxHandler(MessageBoxHandler handler) { Handler() = std::move(handler); }

void ShowMessage(QWidget* parent, const std::string& text, const std::string& title) {
  if (Handler()) {
    Handler()(parent, text, title);
    return;
  }
  QMessageBox::information(parent, Q(title), Q(text), QMessageBox::Ok);
}

}  // namespace tessaloy
