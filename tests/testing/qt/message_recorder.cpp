#include "testing/qt/message_recorder.hpp"

#include "app/ui/message_box.hpp"

namespace tessaloy::testing {

MessageRecorder::MessageRecorder() {
  SetMessageBoxHandler([this](QWidget*, const std::string& text, const std::string& title) {
    messages_.push_back({text, title});
    if (onMessage) onMessage(messages_.back());
  });
}

MessageRecorder::~MessageRecorder() { SetMessageBoxHandler({}); }

std::vector<std::string> MessageRecorder::Texts() const {
  std::vector<std::string> texts;
  for (const Message& message : messages_) texts.push_back(message.text);
  return texts;
}

std::string MessageRecorder::LastText() const { return messages_.empty() ? std::string() : messages_.back().text; }

}  // namespace tessaloy::testing
