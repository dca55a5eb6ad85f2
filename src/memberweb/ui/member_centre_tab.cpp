#include "memberweb/ui/member_centre_tab.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QFileDialog>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

#include "memberweb/member_download.hpp"
#include "platform/member_client.hpp"
#include "platform/member_login.hpp"
#include "platform/site_profile.hpp"
#include "rundir/start_up.hpp"
#include "widgets/background_job.hpp"
#include "widgets/desktop_browser.hpp"
#include "widgets/escape_stop.hpp"
#include "widgets/file_dialog.hpp"
#include "widgets/message_box.hpp"
#include "widgets/qt_text.hpp"
#include "widgets/web_view_loader.hpp"

namespace tessaloy {
namespace {

WebView* View(const WebViewFactory& webViews, QWidget* parent, const char* name, int left, int top, int width,
              int height) {
  WebView* view = webViews ? webViews(parent) : nullptr;
  if (!view) view = NewPlaceholderWebView(parent);
  view->setObjectName(QString::fromUtf8(name));
  view->setGeometry(left, top, width, height);
  return view;
}

constexpr int kProgressBoxDelayMs = 300;  // a quick download shows no box at all

// The box with a download's progress. It is no modal box: the window stays usable while the file comes, and
// its 取消 (or Esc) stops the download at once.
class DownloadProgressBox : public QProgressDialog {
 public:
  explicit DownloadProgressBox(QWidget* parent) : QProgressDialog(parent) {}

 protected:
  void reject() override { emit canceled(); }  // Esc in the box: as its 取消
};

}  // namespace

class DownloadProgress {
 public:
  DownloadProgress(QWidget* parent, std::function<void()> stop) {
    dialog_ = new DownloadProgressBox(parent);
    dialog_->setObjectName("下载进度框");
    dialog_->setWindowTitle("文件下载");
    dialog_->setCancelButtonText("取消");
    dialog_->setWindowModality(Qt::NonModal);
    dialog_->setAutoClose(false);
    dialog_->setAutoReset(false);
    dialog_->setMaximum(0);
    dialog_->setLabelText(Text(0));
    // Wide enough for the text at any size, so that no count is cut off.
    dialog_->setMinimumWidth(dialog_->fontMetrics().horizontalAdvance(Text(99999LL * 1024 * 1024)) + 48);
    QObject::connect(dialog_, &QProgressDialog::canceled, dialog_, std::move(stop));
    QTimer::singleShot(kProgressBoxDelayMs, dialog_, [dialog = dialog_.data()] {
      if (!dialog->wasCanceled()) dialog->show();
    });
  }
  ~DownloadProgress() { delete dialog_.data(); }
  DownloadProgress(const DownloadProgress&) = delete;
  DownloadProgress& operator=(const DownloadProgress&) = delete;

  // A large download shows the box from its first update on.
  void Update(long long received, long long total) {
    if (!dialog_ || dialog_->wasCanceled()) return;
    // Kilobytes keep the bar's int range far from its end.
    dialog_->setMaximum(total > 0 ? static_cast<int>(total / 1024) : 0);
    if (total > 0) dialog_->setValue(static_cast<int>(std::min(received, total) / 1024));
    dialog_->setLabelText(Text(received));
    if ((received >= kDownloadProgressBytes || total >= kDownloadProgressBytes) && !dialog_->isVisible())
      dialog_->show();
  }

 private:
  static QString Text(long long received) {
    const double megabytes = static_cast<double>(received) / (1024.0 * 1024.0);
    return QString("正在下载文件，已收到 %1 MB").arg(megabytes, 0, 'f', 1);
  }

  QPointer<QProgressDialog> dialog_;
};

namespace {
constexpr int kProgressPost = 1;
}  // namespace

MemberCentreTab::MemberCentreTab(QWidget* page, const SiteProfile& site, const MemberClient& memberClient,
                                 std::string cookieFolder, const WebViewFactory& webViews)
    : site_(site), memberClient_(memberClient), cookieFolder_(std::move(cookieFolder)) {
  memberCentreView_ = View(webViews, page, "会员中心网页", 0, 24, 792, 472);
  orderFetchView_ = View(webViews, page, "订单获取功能区", 0, 24, 800, 480);
  orderFetchView_->hide();

  saveDialog_ = new QFileDialog(page);
  saveDialog_->setObjectName("文件下载框_通用框");
  saveDialog_->setWindowTitle("文件保存");
  saveDialog_->setNameFilters({"表格文件(*.xls)", "所有文件(*.*)"});
  saveDialog_->setDefaultSuffix("xls");
  saveDialog_->setAcceptMode(QFileDialog::AcceptSave);
  saveDialog_->setFileMode(QFileDialog::AnyFile);

  // The view is the platform's: a page of another site (a link, a redirect, a pop-up) goes to the desktop's
  // browser, where the member's session is not.
  memberCentreView_->keepsNavigation = [this](const std::string& url) {
    if (!OnPlatformSite(url, site_.Host())) return false;
    if (url != memberPage_) pageBefore_ = std::exchange(memberPage_, url);
    return true;
  };
  memberCentreView_->onNavigationRefused = [](const std::string& url) { OpenInDesktopBrowser(url); };
  memberCentreView_->onLoadBegin = [this](const std::string&) { PrepareMemberStorage(); };
  memberCentreView_->onDownloadRequested = [this](const std::string& address) {
    // Loading a download's address again would only start it again.
    if (address == memberPage_) memberPage_ = std::exchange(pageBefore_, {});
    SaveMemberDownload(address);
  };

  PrepareMemberStorage();
  memberCentreView_->Navigate("http://" + site_.Host());
}

MemberCentreTab::~MemberCentreTab() = default;

void MemberCentreTab::PrepareMemberStorage() {
  const std::string folder = MemberStorageFolder(cookieFolder_);
  memberCentreView_->SetCookieFolder(folder);
  memberCentreView_->SetLocalStorageFolder(folder);
}

void MemberCentreTab::SaveMemberDownload(const std::string& address) {
  if (savingDownload_) return;
  QWidget* parent = saveDialog_->parentWidget();
  saveDialog_->setAcceptMode(QFileDialog::AcceptSave);
  // The member's cookies go only to the platform, and only those its address is owed.
  if (!OnPlatformSite(address, site_.Host())) {
    ShowWarning(parent, kDownloadNotFromPlatform + address);
    return;
  }
  savingDownload_ = true;
  if (!downloadJob_) downloadJob_ = new BackgroundJob(this);
  BackgroundJob* job = downloadJob_;
  progress_ = std::make_unique<DownloadProgress>(parent, [job] { job->Stop(); });
  escStopsDownload_ = std::make_unique<EscapeStop>(parent->window(), [job] { job->Stop(); });
  parent->window()->installEventFilter(this);

  auto download = std::make_shared<MemberDownload>();
  const std::string cookieText = memberCentreView_->CookieTextFor(address);
  job->Start(
      [this, job, download, address, cookieText] {
        *download = FetchMemberDownload(address, cookieText, [this, job](long long received, long long total) {
          job->PostLatest(kProgressPost, [this, received, total] {
            if (progress_) progress_->Update(received, total);
          });
        });
      },
      [this, download] { DownloadEnded(std::move(*download)); });
}

bool MemberCentreTab::eventFilter(QObject* watched, QEvent* event) {
  QWidget* window = saveDialog_->parentWidget()->window();
  if (event->type() != QEvent::Close || watched != window || !downloadJob_ || !downloadJob_->Running()) return false;
  bool close = false;
  {
    // A download that ends while the question is up is told after the answer.
    const BackgroundJob::FinishHold hold(*downloadJob_);
    close = AskCloseOrCancel(window, "文件下载还在进行。关闭窗口会停止下载。");
    if (close) {
      closedMidDownload_ = true;  // nothing more is told: the window goes
      downloadJob_->Stop();
    }
  }
  if (!close) event->ignore();
  return !close;
}

void MemberCentreTab::DownloadEnded(MemberDownload download) {
  escStopsDownload_.reset();
  saveDialog_->parentWidget()->window()->removeEventFilter(this);
  progress_.reset();
  QWidget* parent = saveDialog_->parentWidget();
  if (std::exchange(closedMidDownload_, false)) {
    // The window was closed with the download under way: nothing to tell or offer.
  } else if (download.outcome == MemberDownload::Outcome::Stopped) {
    ShowMessage(parent, "已停止下载文件");
  } else if (download.outcome == MemberDownload::Outcome::Failed) {
    ShowWarning(parent, DownloadFailureMessage(download));
  } else {
    saveDialog_->setDirectory(Q(StartFolder(downloadFolder_, FirstFolder::Downloads)));
    saveDialog_->selectFile(Q(download.fileName));
    const std::string path = AskSaveFileName(*saveDialog_);
    KeepFolderOf(downloadFolder_, path);
    if (!path.empty()) {
      if (SaveDownloadedFile(path, download.body)) ShowMessage(parent, "下载完成");
      else ShowWarning(parent, "文件保存失败：无法写入 " + path);
    }
  }
  savingDownload_ = false;  // no other download starts before this one is offered and told
  emit downloadEnded();
}

void MemberCentreTab::LogIn() {
  QPointer<WebView> view = memberCentreView_;
  const std::string host = site_.Host();
  view->ClearCookies();
  view->PostForm(MemberCentreLoginUrl(host),
                 MemberCentreLoginBody(memberClient_.UserName(), memberClient_.Password()),
                 MemberCentreLoginHeaders(), [view, host] {
                   if (view) view->Navigate("http://" + host);
                 });
}

void MemberCentreTab::ReloadMemberPage() {
  if (!memberPage_.empty()) memberCentreView_->Navigate(memberPage_);
}

void MemberCentreTab::ApplySizeRules(const QSize& tab) {
  memberCentreView_->resize(tab.width() - 20, tab.height() - 20);
  orderFetchView_->resize(tab.width() - 20, tab.height() - 20);
}

}  // namespace tessaloy
