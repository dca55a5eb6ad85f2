// Test entry for widget tests: one QApplication (offscreen under ctest) for the whole program.
#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
