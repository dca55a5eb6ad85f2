#include "widgets/file_dialog.hpp"

#include <QFileDialog>
#include <QTimer>

#include <gtest/gtest.h>

namespace tessaloy {
namespace {

TEST(FileDialog, AnswersSetInAdvanceAreUsedOnceThenTheDialogShows) {
  QFileDialog dialog;
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setOption(QFileDialog::DontUseNativeDialog);

  SetNextSaveFileName("/tmp/订单.xls");
  EXPECT_EQ(AskSaveFileName(dialog), "/tmp/订单.xls");
  EXPECT_FALSE(dialog.isVisible());
  SetNextSaveFileName("");  // a cancel
  EXPECT_EQ(AskSaveFileName(dialog), "");

  // No answer left: the real dialog opens; cancelled by the user it gives no file.
  bool shown = false;
  QTimer::singleShot(0, &dialog, [&] {
    shown = dialog.isVisible();
    dialog.reject();
  });
  EXPECT_EQ(AskSaveFileName(dialog), "");
  EXPECT_TRUE(shown);
}

}  // namespace
}  // namespace tessaloy
