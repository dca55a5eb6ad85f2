#include <httplib.h>

#include "sandbox/gift_platform.hpp"
#include "sandbox/site_text.hpp"
#include "support/text.hpp"

namespace tessaloy::sandbox {
namespace {

constexpr const char* kSessionCookie = "PHPSESSID";

}  // namespace

std::string GiftPlatform::SessionUser(const httplib::Request& request) const {
  const std::string cookies = request.get_header_value("Cookie");
  for (const std::string& item : SplitAll(cookies, ";")) {
    std::string pair = TrimText(item);
    size_t equals = pair.find('=');
    if (equals == std::string::npos || pair.substr(0, equals) != kSessionCookie) continue;
    std::lock_guard lock(mutex_);
    auto found = sessions_.find(pair.substr(equals + 1));
    if (found != sessions_.end()) return found->second;
  }
  return {};
}

void GiftPlatform::HomePage(const httplib::Request& request, httplib::Response& response) {
  const std::string user = SessionUser(request);
  std::string body = "<h1>礼品云仓 · 会员中心</h1>\n";
  if (user.empty()) {
    body += "<p id=\"member\">您尚未登录。</p>\n<p><a href=\"/Login/index.html\">会员登录</a></p>";
  } else {
    auto account = FindAccount(user);
    body += "<p id=\"member\">欢迎您，" + HtmlEscape(user) + "（" + HtmlEscape(account ? account->level : "") +
            "），账户余额 " + BalanceText(user) + " 元。</p>\n<p><a href=\"/Order/index.html\">我的礼品订单</a></p>";
  }
  response.set_content(Page("礼品云仓 会员中心", body), "text/html; charset=utf-8");
}

void GiftPlatform::LoginPage(const httplib::Request&, httplib::Response& response) {
  const std::string body =
      "<h1>会员登录</h1>\n"
      "<form id=\"login\" method=\"post\" action=\"/Login/index.html\">\n"
      "<p>用户名 <input name=\"username\"></p>\n"
      "<p>密码 <input name=\"password\" type=\"password\"></p>\n"
      "<p><button type=\"submit\">登录</button></p>\n"
      "</form>\n<p id=\"result\"></p>\n"
      "<script>\n"
      "document.getElementById('login').addEventListener('submit', function (e) {\n"
      "  e.preventDefault();\n"
      "  fetch('/Login/index.html', {method: 'POST', body: new URLSearchParams(new FormData(this)).toString()"
      ".replace(/\\+/g, '%20'),\n"
      "    headers: {'Content-Type': 'application/x-www-form-urlencoded; charset=utf-8'}})\n"
      "    .then(function (r) { return r.json(); })\n"
      "    .then(function (a) { if (a.status === '1') location.href = '/';"
      " else document.getElementById('result').textContent = a.msg; });\n"
      "});\n"
      "</script>";
  response.set_content(Page("会员登录", body), "text/html; charset=utf-8");
}

void GiftPlatform::Login(const httplib::Request& request, httplib::Response& response) {
  Form form = Form::FromBody(request.body);
  auto account = FindAccount(form.Get("username"));
  if (!account || account->password != form.Get("password")) {
    response.set_content(Refusal("0", "用户名或密码错误"), "application/json; charset=utf-8");
    return;
  }
  const std::string session = RandomHex(32);
  {
    std::lock_guard lock(mutex_);
    sessions_[session] = account->username;
  }
  response.set_header("Set-Cookie", std::string(kSessionCookie) + "=" + session + "; Path=/; HttpOnly");
  response.set_content(Answer(Json{{"status", "1"}, {"msg", "登录成功"}, {"url", "/"}}),
                       "application/json; charset=utf-8");
}

void GiftPlatform::OrderPage(const httplib::Request& request, httplib::Response& response) {
  const std::string user = SessionUser(request);
  if (user.empty()) {
    response.set_redirect("/Login/index.html");
    return;
  }
  std::string rows;
  for (const Order& order : Orders()) {
    if (order.username != user) continue;
    rows += "<tr><td>" + HtmlEscape(order.orderNo) + "</td><td>" + HtmlEscape(order.gift) + "</td><td>" +
            HtmlEscape(order.courier) + "</td><td>" + HtmlEscape(order.trackingNo) + "</td><td>" +
            HtmlEscape(order.recName) + "</td><td>" + HtmlEscape(order.orderTime) + "</td></tr>\n";
  }
  response.set_content(
      Page("我的礼品订单", "<h1>我的礼品订单</h1>\n<p><a href=\"/Order/export/orders.xls\">导出表格</a></p>\n"
                           "<p><a href=\"/Order/report/\">导出报表</a></p>\n"
                           "<table border=\"1\"><tr><th>订单编号</th><th>礼品</th><th>快递</th><th>快递单号</th>"
                           "<th>收货人</th><th>下单时间</th></tr>\n" +
                               rows + "</table>"),
      "text/html; charset=utf-8");
}

// The table export: an HTML table, which spreadsheet programs open as an .xls file.
void GiftPlatform::OrderExport(const httplib::Request& request, httplib::Response& response) {
  const std::string user = SessionUser(request);
  if (user.empty()) {
    response.set_redirect("/Login/index.html");
    return;
  }
  std::string table = "<html><head><meta charset=\"utf-8\"></head><body><table>\n"
                      "<tr><td>订单编号</td><td>礼品名称</td><td>快递名称</td><td>快递单号</td><td>商家订单号</td>"
                      "<td>收货人</td><td>电话</td><td>下单时间</td></tr>\n";
  for (const Order& order : Orders()) {
    if (order.username != user) continue;
    table += "<tr><td>" + HtmlEscape(order.orderNo) + "</td><td>" + HtmlEscape(order.gift) + "</td><td>" +
             HtmlEscape(order.courier) + "</td><td>" + HtmlEscape(order.trackingNo) + "</td><td>" +
             HtmlEscape(order.recZipcode) + "</td><td>" + HtmlEscape(order.recName) + "</td><td>" +
             HtmlEscape(order.recMobile) + "</td><td>" + HtmlEscape(order.orderTime) + "</td></tr>\n";
  }
  table += "</table></body></html>\n";
  response.set_header("Content-Disposition", "attachment; filename=orders.xls");
  response.set_content(table, "application/vnd.ms-excel");
}

// The same table from an address that ends in "/" and an answer that names no file.
void GiftPlatform::OrderReport(const httplib::Request& request, httplib::Response& response) {
  OrderExport(request, response);
  if (!response.has_header("Content-Disposition")) return;  // a stranger is sent to the login page
  response.headers.erase("Content-Disposition");
  response.set_header("Content-Disposition", "attachment");
}

}  // namespace tessaloy::sandbox
