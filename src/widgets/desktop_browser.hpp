#pragma once
// Pages that are not the program's business open in the desktop's own browser, through here, so tests can
// record them instead.
#include <functional>
#include <string>

namespace tessaloy {

// Opens an http or https address in the desktop's browser; any other address (file:, a custom scheme) is
// dropped, since a page could otherwise start a program of the desktop's choosing.
void OpenInDesktopBrowser(const std::string& url);

// Replaces the desktop's browser (tests); an empty handler restores it.
using DesktopBrowserHandler = std::function<void(const std::string& url)>;
void SetDesktopBrowserHandler(DesktopBrowserHandler handler);

}  // namespace tessaloy
