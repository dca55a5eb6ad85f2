// Test entry for widget tests: one QApplication (offscreen under ctest) for the whole program.
#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
// Qt WebEngine's own code frees some objects through a base of another size, which AddressSanitizer
// reports as a type mismatch; that check would stop every test that loads the engine module.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
#endif

int main(int argc, char** argv) {
  // Widget tests never need a screen; ctest's test discovery runs the program without the test environment.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
