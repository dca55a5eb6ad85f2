/*
 * Takes over the message box handler while a recorder lives: each call is stored and passed to
 * onMessage, and a question then takes the oldest prepared answer.
 */
#include "testing/qt/message_recorder.hpp"

#include <gtest/gtest.h>

namespace tessaloy::testing {

MessageRecorder::MessageRecorder() {
  SetMessageBoxHandler([this](const MessageBoxCall& call) {
    messages_.push_back({call.text, call.title, call.kind, call.details});
    // Runs before answers_ is looked at, so onMessage can still call AnswerNext() for the very
    // question it is given.
    if (onMessage) onMessage(messages_.back());
    if (call.kind != MessageKind::Question) return true;
    if (answers_.empty()) {
      ADD_FAILURE() << "a question nobody answered: " << call.text;
      return false;
    }
    const bool yes = answers_.front();
    answers_.pop_front();
    return yes;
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
