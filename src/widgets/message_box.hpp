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

// A long list that goes with a message (order numbers, receiver lines): shown in the box's scrollable
// details area, so that the message and its buttons always stay in view.
struct MessageDetails {
  std::string text;
};

// The title of every box: the site's name, set once it is known. Set here, not as the application's
// display name, which Qt would append to every window's caption. Empty: "Tessaloy".
void SetMessageTitle(const std::string& title);

// Every text is shown as plain text: names and messages from outside never restyle a box.
// Texts longer than 1000 characters are shown cut, ended by "……".
// A modal box with one OK button and the information icon; returns when the user has closed it.
void ShowMessage(QWidget* parent, const std::string& text, const MessageDetails& details = {});
// The same with the warning icon, for a failure or a step the user must take first.
void ShowWarning(QWidget* parent, const std::string& text, const MessageDetails& details = {});
// A modal question; true when the user answered Yes. Closing the box answers No.
bool AskYesNo(QWidget* parent, const std::string& text, const MessageDetails& details = {});
// A modal question before closing a window whose work still runs, with the buttons 关闭 and 取消; true when
// the user answered 关闭. Closing the box answers 取消. Tests answer it as a question.
bool AskCloseOrCancel(QWidget* parent, const std::string& text);

struct MessageBoxCall {
  QWidget* parent = nullptr;
  std::string text;
  std::string title;
  MessageKind kind = MessageKind::Information;
  std::string details;  // empty: no details area
  std::string yesCaption, noCaption;  // a question's own button captions; empty: Yes and No
};

// Replaces the real box (tests); its result answers a question (true: Yes). An empty handler restores it.
using MessageBoxHandler = std::function<bool(const MessageBoxCall& call)>;
void SetMessageBoxHandler(MessageBoxHandler handler);

}  // namespace tessaloy
