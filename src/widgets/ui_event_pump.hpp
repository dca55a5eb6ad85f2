#pragma once
// The event pump of the UI. While a request waits the window repaints, shows a busy cursor and a short
// notice of what it waits for, and takes no input but Esc (or the notice's cancel button), which stops the
// wait, and a close request, which stops the wait and then closes.
#include <string>

class QWidget;

namespace tessaloy {

void InstallUiEventPump();

// A control (and what it holds) that takes input while a request waits: the "停止" of a long run, which
// only asks the run to end after its current request.
void KeepUsableWhileWaiting(QWidget* widget);

// What a stopped wait tells: "已停止登陆" for the wait "正在登陆" that is under way, "已停止等待" outside any.
std::string StoppedWaitMessage();

// Object names of the notice shown during a long wait, and of its text and cancel button.
inline constexpr char kWaitNoticeName[] = "等待提示";
inline constexpr char kWaitNoticeTextName[] = "等待提示_文字";
inline constexpr char kWaitNoticeCancelName[] = "等待提示_取消";

}  // namespace tessaloy
