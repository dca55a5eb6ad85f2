#pragma once
// The event pump of the UI: while a request waits the window repaints but takes no input.
namespace tessaloy {

void InstallUiEventPump();

}  // namespace tessaloy
