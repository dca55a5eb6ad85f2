#pragma once
// Every file dialog of the program goes through here, so tests can answer it in advance.
#include <string>

class QFileDialog;

namespace tessaloy {

// Runs the prepared save dialog modally; gives the chosen file, or "" when the user cancelled.
std::string AskSaveFileName(QFileDialog& dialog);

// Tests: the next AskSaveFileName shows nothing and gives this name at once ("" answers as a cancel).
// Each answer is used once.
void SetNextSaveFileName(const std::string& fileName);

}  // namespace tessaloy
