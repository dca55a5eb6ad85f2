#pragma once
// Every message box of the program goes through here, so tests can record the texts and answer them.
#include <functional>
#include <string>

class QWidget;

namespace tessaloy {

enum class MessageKind {
  Information,  // something worked: the information icon
  Warning,      // something failed or is missing: the warning icon
  Question,     // Yes or No
};

// Texts longer than 1000 characters are shown cut, ended by "……".
// A modal box with one OK button and the information icon; returns when the user has closed it.
void ShowMessage(QWidget* parent, const std::string& text, const std::string& title = "");
// The same with the warning icon, for a failure or a step the user must take first.
void ShowWarning(QWidget* parent, const std::string& text, const std::string& title = "");
// A modal question; true when the user answered Yes. Closing the box answers No.
bool AskYesNo(QWidget* parent, const std::string& text, const std::string& title = "");

struct MessageBoxCall {
  QWidget* parent = nullptr;
  std::string text;
  std::string title;
  MessageKind kind = MessageKind::Information;
};

// Replaces the real box (tests); its result answers a question (true: Yes). An empty handler restores it.
using MessageBoxHandler = std::function<bool(const MessageBoxCall& call)>;
void SetMessageBoxHandler(MessageBoxHandler handler);

}  // namespace tessaloy
