#pragma once
// The program's window for a test: the shop session restored as start-up does, then the real assembly.
#include <string>

#include "app/program.hpp"
#include "settings/settings.hpp"
#include "shell/program_window.hpp"
#include "support/web_view.hpp"

namespace tessaloy::testing {

class ProgramWindow : public tessaloy::ProgramWindow {
 public:
  ProgramWindow(Program& program, const std::string& runDirectory, const WebViewFactory& webViews)
      : tessaloy::ProgramWindow(RestoredShop(program, runDirectory), runDirectory, webViews) {}

 private:
  static Program& RestoredShop(Program& program, const std::string& runDirectory) {
    const StoredShop stored = ReadStoredShop(runDirectory);
    program.shop.shopName = stored.shopName;
    program.shop.logisticsCookie = stored.logisticsCookie;
    program.shop.tradeCookie = stored.tradeCookie;
    return program;
  }
};

}  // namespace tessaloy::testing
