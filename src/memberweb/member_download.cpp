#include "memberweb/member_download.hpp"

#include <utility>

#include "memberweb/download_name.hpp"
#include "support/curl_transfer.hpp"
#include "support/http_text.hpp"
#include "support/text.hpp"
#include "support/web_request.hpp"
#include "support/write_all.hpp"

namespace tessaloy {

namespace {

// A web page or an API answer that is not sent as an attachment: what a server gives in place of the file
// (a login page once the session has gone), never the file that the member centre offered.
bool PageInPlaceOfFile(std::string_view headerLines) {
  bool page = false;
  for (std::string_view line : SplitView(headerLines, "\r\n")) {
    const std::string name = HeaderName(line);
    const std::string value = AsciiLowerCopy(HeaderValue(line));
    if (EqualsNoCase(name, "Content-Disposition") && value.find("attachment") != std::string::npos) return false;
    if (EqualsNoCase(name, "Content-Type") &&
        (value.find("text/html") != std::string::npos || value.find("json") != std::string::npos)) {
      page = true;
    }
  }
  return page;
}

}  // namespace

bool OnPlatformSite(const std::string& url, const std::string& siteHost) {
  const UrlOrigin page = OriginOf(url);
  const UrlOrigin site = OriginOf("http://" + siteHost);
  if ((page.scheme != "http" && page.scheme != "https") || page.host.empty() || page.host != site.host) return false;
  // A site named without a port is the host on either scheme's own port.
  const size_t bracket = siteHost.rfind(']');
  const size_t colon = siteHost.rfind(':');
  const bool namesPort = colon != std::string::npos &&
                         (bracket == std::string::npos ? siteHost.find(':') == colon : colon > bracket);
  if (namesPort) return page.port == site.port;
  return page.port == (page.scheme == "https" ? 443 : 80);
}

MemberDownload FetchMemberDownload(const std::string& address, const std::string& cookieText,
                                   std::function<void(long long received, long long total)> progress) {
  WebRequestComParams request{.url = address, .method = 0, .cookies = cookieText};
  if (progress) {
    request.progress = [&progress](long long received, long long total) {
      progress(received, total);
      return true;
    };
  }
  MemberDownload download;
  download.body = WebRequestCom(request);
  download.statusCode = request.statusCode;
  if (request.stopped) {
    download.outcome = MemberDownload::Outcome::Stopped;
    download.body.clear();
  } else if (request.statusCode >= 200 && request.statusCode <= 299 && PageInPlaceOfFile(request.responseHeaders)) {
    download.outcome = MemberDownload::Outcome::Failed;
    download.pageInPlaceOfFile = true;
    download.body.clear();
  } else if (request.statusCode >= 200 && request.statusCode <= 299) {
    download.outcome = MemberDownload::Outcome::Fetched;
    download.fileName = PlainFileName(DownloadFileName(request.responseHeaders, address));
  } else {
    // An error page saved under the table's name would pass for the table.
    download.outcome = MemberDownload::Outcome::Failed;
    download.body.clear();
  }
  return download;
}

std::string DownloadFailureMessage(const MemberDownload& download) {
  switch (download.outcome) {
    case MemberDownload::Outcome::Fetched:
    case MemberDownload::Outcome::Stopped:
      return {};
    case MemberDownload::Outcome::Failed:
      if (download.statusCode == 0) return "文件下载失败：没有收到完整的回答，请检查网络后重试";
      if (download.pageInPlaceOfFile) return "文件下载失败：服务器给的是网页而不是文件，可能登录已过期，请重新登陆后再下载";
      return "文件下载失败：服务器回答 " + std::to_string(download.statusCode) + "，请稍后重试";
  }
  return {};
}

bool SaveDownloadedFile(const std::string& path, const std::string& bytes) { return ReplaceFileWith(path, bytes); }

}  // namespace tessaloy
