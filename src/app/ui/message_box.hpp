#pragma once
// Every message box of the program goes through here, so tests can record the texts and answer them.
#include <functional>
#include <string>

class QWidget;

namespace tessaloy {

// A modal box with one OK button; returns when the user has closed it.
void ShowMessage(QWidget* parent, const std::string& text, const std::string& title = "");

// Replaces the real box (tests); an empty handler restores it.
using MessageBoxHandler = std::function<void(QWidget* parent, const std::string& text, const std::string& title)>;
void SetMessageBoxHandler(MessageBoxHandler handler);

}  // namespace tessaloy
