#pragma once
// Every file dialog of the program goes through here, so tests can answer it in advance.
#include <functional>
#include <string>

class QFileDialog;

namespace tessaloy {

// Where the save dialog of one kind of file starts, and where the folder chosen is kept for the next time.
struct SaveFolder {
  std::function<std::string()> last;                   // "" when none was kept yet
  std::function<void(const std::string&)> keep;        // the chosen file's folder
};
enum class FirstFolder { Documents, Downloads };  // where a kind starts before anything was kept

// The folder the dialog opens in: the one kept, while it still exists, else the user's usual folder.
std::string StartFolder(const SaveFolder& folder, FirstFolder first);
// Keeps the folder of the chosen file (nothing for a cancel).
void KeepFolderOf(const SaveFolder& folder, const std::string& chosenFile);

// Runs the prepared save dialog modally; gives the chosen file, or "" when the user cancelled.
std::string AskSaveFileName(QFileDialog& dialog);

// Tests: the next AskSaveFileName shows nothing and gives this name at once ("" answers as a cancel).
// Each answer is used once.
void SetNextSaveFileName(const std::string& fileName);

}  // namespace tessaloy
