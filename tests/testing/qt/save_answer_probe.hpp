#pragma once
// Whether a prepared save-dialog answer was taken: a probe dialog asks the seam once and is closed at once.
#include <QDialog>
#include <QFileDialog>
#include <QTimer>

#include <string>

#include "widgets/file_dialog.hpp"

namespace tessaloy::testing {

// The answer prepared with SetNextSaveFileName that no dialog took; "" when a dialog took it.
inline std::string UnusedSaveAnswer() {
  QFileDialog probe;
  probe.setOption(QFileDialog::DontUseNativeDialog);
  QTimer::singleShot(0, &probe, &QDialog::reject);
  return AskSaveFileName(probe);
}

}  // namespace tessaloy::testing
