#pragma once
// Records every message box instead of showing it, for as long as the recorder lives.
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "widgets/message_box.hpp"

namespace tessaloy::testing {

class MessageRecorder {
 public:
  struct Message {
    std::string text;
    std::string title;
    MessageKind kind = MessageKind::Information;
    std::string details;  // the box's details area; empty when it has none
  };

  MessageRecorder();   // installs itself as the message box handler
  ~MessageRecorder();  // restores the real message box
  MessageRecorder(const MessageRecorder&) = delete;
  MessageRecorder& operator=(const MessageRecorder&) = delete;

  const std::vector<Message>& Messages() const { return messages_; }
  // Just the texts, in the order they were shown.
  std::vector<std::string> Texts() const;
  // The text of the last message, empty when none was shown.
  std::string LastText() const;
  void Clear() { messages_.clear(); }

  // The answer to the next question (true: Yes), each used once. A question with no answer prepared
  // fails the test and is answered No.
  void AnswerNext(bool yes) { answers_.push_back(yes); }

  // Runs for each message as it is "shown" (the box is modal, so the caller waits until this returns).
  std::function<void(const Message&)> onMessage;

 private:
  std::vector<Message> messages_;
  std::deque<bool> answers_;
};

}  // namespace tessaloy::testing
