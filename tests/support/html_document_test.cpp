#include "support/html_document.hpp"

#include "support/text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessaloy {
namespace {

// A consign form in the shape the shop's logistics page uses.
constexpr const char* kConsignPage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>  发货  页面 </title></head>
<body>
<form id="consignForm" action="/user/consign.htm" method="post">
  <input type="hidden" name="tradeId" value="123">
  <input type="hidden" name="_tb_token_" value="e3f&amp;x">
  <input type="hidden" name="receiver" value="张三">
  <input type="text" name="mailNo" value="" class="mail no-wrap">
  <input type="hidden" name="TradeId" value="wrong case">
  <select name="companyCode"><option value="YTO" selected>圆通</option></select>
</form>
<div id="tip" class="mail">请填写<b>运单号</b></div>
<a id="help" href="/help.htm">帮助</a>
</body></html>)";

HtmlDocument Loaded(const std::string& html) {
  HtmlDocument document;
  EXPECT_TRUE(document.Load(html));
  return document;
}

TEST(HtmlDocumentTest, FieldValuesBySelector) {
  const HtmlDocument page = Loaded(kConsignPage);
  const struct {
    const char* selector;
    const char* attribute;
    const char* value;
  } cases[] = {
      {"[name='tradeId']", "value", "123"},
      {"[name='_tb_token_']", "value", "e3f&x"},
      {"[name='receiver']", "value", "张三"},
      {"[name='mailNo']", "value", ""},
      {"[name='TradeId']", "value", "wrong case"},  // attribute values compare in exact case
      {"[name^='Trade']", "value", "wrong case"},
      {"[name='TRADEID' i]", "value", "123"},
      {"[name='missing']", "value", ""},
      {"[name='tradeId']", "missing", ""},
      {"[name=\"receiver\"]", "VALUE", "张三"},      // attribute names do not
      {"form#consignForm > input[type=text]", "name", "mailNo"},
      {"select[name='companyCode'] option[selected]", "value", "YTO"},
      {"input.no-wrap", "name", "mailNo"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(page.QuerySelectorAll(c.selector).ItemAt(1).GetAttribute(c.attribute), c.value) << c.selector;
  }
  EXPECT_EQ(page.QuerySelectorAll("[name='tradeId']").ItemAt().GetAttribute("value"), "123");
  EXPECT_EQ(page.QuerySelector("[name='receiver']").GetAttribute("value"), "张三");
}

TEST(HtmlDocumentTest, MatchCounts) {
  const HtmlDocument page = Loaded(kConsignPage);
  const struct {
    const char* selector;
    int length;
  } cases[] = {
      {"#consignForm", 1}, {"#nowhere", 0},  {"input", 5},         {"form input[type='hidden']", 4},
      {".mail", 2},        {"*", 16},        {"input:not([type=hidden])", 1},
      {"option:first-child", 1}, {"input:nth-of-type(2n+1)", 3},
      // Selectors that do not parse, or that the engine is not trusted with, find nothing.
      {"", 0}, {"[name=", 0}, {":not(", 0}, {"input[", 0}, {"*|", 0}, {":has(input)", 0}, {"a::before", 0},
      {":contains(x)", 0}, {"input:nth-child(9999999999n)", 0}, {"input:nth-child(n+9999999999)", 0},
      {"input,", 0}, {"input >", 0}, {"[name='a\\'b']", 0}, {":unknown", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(page.QuerySelectorAll(c.selector).Length(), c.length) << c.selector;
}

TEST(HtmlDocumentTest, ResultsAreInDocumentOrderWithoutRepeats) {
  const HtmlDocument page = Loaded(kConsignPage);
  const HtmlElementList list = page.QuerySelectorAll("[name='receiver'], input[type=hidden], #consignForm");
  std::vector<std::string> seen;
  for (int k = 1; k <= list.Length(); ++k) {
    seen.push_back(list.Item(k).TagName() + ":" + list.Item(k).GetAttribute("name"));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"FORM:", "INPUT:tradeId", "INPUT:_tb_token_", "INPUT:receiver",
                                            "INPUT:TradeId"}));
}

TEST(HtmlDocumentTest, ScriptsNeverRun) {
  const HtmlDocument page = Loaded(
      R"h(<body onload="document.getElementById('f').value='onload'">)h"
      R"h(<input id="f" name="f" value="as written" onfocus="this.value='focus'" autofocus>)h"
      R"h(<script>document.getElementById('f').value = 'changed'; document.write('<p id=w>');</script>)h"
      R"h(<img src="x" onerror="document.getElementById('f').setAttribute('value','error')"></body>)h");
  EXPECT_EQ(page.QuerySelectorAll("[name='f']").ItemAt(1).GetAttribute("value"), "as written");
  EXPECT_EQ(page.QuerySelectorAll("#w").Length(), 0);
}

TEST(HtmlDocumentTest, PositionsCountFromOne) {
  const HtmlElementList inputs = Loaded(kConsignPage).QuerySelectorAll("input");
  ASSERT_EQ(inputs.Length(), 5);
  const struct {
    int position;
    const char* name;
  } cases[] = {{1, "tradeId"}, {2, "_tb_token_"}, {5, "TradeId"}, {0, ""}, {6, ""}, {-1, ""}};
  for (const auto& c : cases) {
    EXPECT_EQ(inputs.ItemAt(c.position).GetAttribute("name"), c.name) << c.position;
    EXPECT_EQ(inputs.Item(c.position).GetAttribute("name"), c.name) << c.position;
  }
  EXPECT_EQ(inputs.ItemAt(6).NodeType(), 0);
}

TEST(HtmlDocumentTest, AWrapperOfNothingAnswersEmpty) {
  const HtmlDocument nothings[] = {HtmlDocument(), Loaded(kConsignPage).ElementById("nowhere"),
                                   Loaded(kConsignPage).QuerySelector("#nowhere"), HtmlDocument().EmptyNode()};
  for (const HtmlDocument& nothing : nothings) {
    EXPECT_EQ(nothing.NodeType(), 0);
    EXPECT_EQ(nothing.GetAttribute("value"), "");
    EXPECT_FALSE(nothing.HasAttribute("value"));
    EXPECT_FALSE(nothing.HasAttributes());
    EXPECT_FALSE(nothing.HasChildNodes());
    EXPECT_EQ(nothing.TagName(), "");
    EXPECT_EQ(nothing.Title(), "");
    EXPECT_EQ(nothing.InnerText(), "");
    EXPECT_EQ(nothing.OuterHtml(), "");
    EXPECT_EQ(nothing.TextContent(), "");
    EXPECT_EQ(nothing.QuerySelectorAll("*").Length(), 0);
    EXPECT_EQ(nothing.QuerySelectorAllWithin("*").Length(), 0);
    EXPECT_EQ(nothing.ElementsByTagName("*").Length(), 0);
    EXPECT_EQ(nothing.ChildNodes().Length(), 0);
    EXPECT_EQ(nothing.All().Length(), 0);
    EXPECT_EQ(nothing.ParentNode().NodeType(), 0);
    EXPECT_EQ(nothing.Body().NodeType(), 0);
    EXPECT_EQ(nothing.QuerySelectorAll("*").ItemAt(1).NodeType(), 0);
  }
}

TEST(HtmlDocumentTest, LookUpsByTagNameClassAndId) {
  const HtmlDocument page = Loaded(kConsignPage);
  EXPECT_EQ(page.ElementsByTagName("INPUT").Length(), 5);
  EXPECT_EQ(page.ElementsByTagName("input").Length(), 5);
  EXPECT_EQ(page.ElementsByTagName("*").Length(), page.All().Length());
  EXPECT_EQ(page.ElementsByName("receiver").ItemAt(1).GetAttribute("value"), "张三");
  EXPECT_EQ(page.ElementsByName("nobody").Length(), 0);
  EXPECT_EQ(page.ElementsByClassName("mail").Length(), 2);
  EXPECT_EQ(page.ElementsByClassName(" no-wrap  mail ").Length(), 1);
  EXPECT_EQ(page.ElementsByClassName("mail other").Length(), 0);
  EXPECT_EQ(page.ElementsByClassName("  ").Length(), 0);
  const HtmlDocument form = page.ElementById("consignForm");
  EXPECT_EQ(form.TagName(), "FORM");
  EXPECT_EQ(form.Id(), "consignForm");
  EXPECT_EQ(form.NodeType(), 1);
  EXPECT_TRUE(form.HasAttribute("ACTION"));
  EXPECT_TRUE(form.HasAttributes());
  EXPECT_EQ(form.ElementsByTagName("input").Length(), 5);
  EXPECT_EQ(form.ParentNode().TagName(), "BODY");
  EXPECT_EQ(page.ElementById("tip").ClassName(), "mail");
  EXPECT_EQ(page.ElementById("help").Href(), "/help.htm");
  EXPECT_EQ(page.ElementById("tip").Href(), "");
  EXPECT_EQ(page.NodeType(), 9);
  EXPECT_EQ(page.Title(), "发货 页面");
  EXPECT_EQ(page.Body().TagName(), "BODY");
  EXPECT_EQ(page.Body().ParentNode().ParentNode().NodeType(), 9);
  EXPECT_EQ(page.ParentNode().NodeType(), 0);
  // Child nodes include text and comments; the first child of the document is its doctype.
  EXPECT_EQ(page.ChildNodes().ItemAt(1).NodeType(), 10);
  const HtmlElementList tip_children = page.ElementById("tip").ChildNodes();
  ASSERT_EQ(tip_children.Length(), 2);
  EXPECT_EQ(tip_children.ItemAt(1).NodeType(), 3);
  EXPECT_EQ(tip_children.ItemAt(1).TextContent(), "请填写");
  EXPECT_FALSE(tip_children.ItemAt(1).HasChildNodes());
}

TEST(HtmlDocumentTest, TextAndMarkup) {
  const HtmlDocument page = Loaded(
      "<body><div id=d title=tip>a  <b>b</b>\n c<script>var x;</script><style>p{}</style></div>"
      "<p id=p>line<br>next</p><table id=t><tr><td>1</td><td>2</td></tr><tr><td>3</td></tr></table>"
      "<pre id=pre>  two\n  lines</pre><!-- note --></body>");
  const HtmlDocument div = page.ElementById("d");
  EXPECT_EQ(div.TextContent(), "a  b\n cvar x;p{}");
  EXPECT_EQ(div.InnerText(), "a b c");
  EXPECT_EQ(div.OuterText(), "a b c");
  EXPECT_EQ(div.Title(), "tip");
  EXPECT_EQ(div.InnerHtml(), "a  <b>b</b>\n c<script>var x;</script><style>p{}</style>");
  EXPECT_EQ(page.ElementById("p").OuterHtml(), "<p id=\"p\">line<br>next</p>");
  EXPECT_EQ(page.ElementById("p").InnerText(), "line\r\nnext");
  EXPECT_EQ(page.ElementById("t").InnerText(), "1\t2\r\n3");
  EXPECT_EQ(page.ElementById("pre").InnerText(), "  two\n  lines");
  EXPECT_EQ(page.Body().InnerText(), "a b c\r\nline\r\nnext\r\n1\t2\r\n3\r\n  two\n  lines");
  EXPECT_EQ(page.Body().ChildNodes().ItemAt(page.Body().ChildNodes().Length()).NodeType(), 8);
}

TEST(HtmlDocumentTest, QuerySelectorAllWithinWorksOnACopyThatOutlivesTheSource) {
  HtmlElementList found;
  {
    const HtmlDocument page = Loaded(kConsignPage);
    const HtmlDocument tip = page.ElementById("tip");
    EXPECT_EQ(tip.QuerySelectorAll("b").Length(), 1);
    EXPECT_EQ(tip.QuerySelectorAll("div").Length(), 0);  // the node itself is not below itself
    found = tip.QuerySelectorAllWithin("body > div b");
    EXPECT_EQ(page.ElementById("consignForm").QuerySelectorAllWithin("input").Length(), 5);
    EXPECT_EQ(page.ElementById("consignForm").QuerySelectorAllWithin("#tip").Length(), 0);
  }
  ASSERT_EQ(found.Length(), 1);
  EXPECT_EQ(found.ItemAt(1).TextContent(), "运单号");
  EXPECT_EQ(found.ItemAt(1).ParentNode().Id(), "tip");
}

TEST(HtmlDocumentTest, NodesKeepTheirDocumentAlive) {
  HtmlDocument field;
  {
    HtmlDocument page = Loaded(kConsignPage);
    field = page.QuerySelectorAll("[name='tradeId']").ItemAt(1);
    page.Load("<p>another page</p>");  // drops the first document from this wrapper only
    EXPECT_EQ(page.QuerySelectorAll("[name='tradeId']").Length(), 0);
    EXPECT_TRUE(page.New());
    EXPECT_EQ(page.Body().ChildNodes().Length(), 0);
  }
  EXPECT_EQ(field.GetAttribute("value"), "123");
  HtmlDocument copy = field;
  EXPECT_EQ(copy.ParentNode().Id(), "consignForm");
}

TEST(HtmlDocumentTest, TextThatIsNotHtmlIsStillLoaded) {
  const HtmlDocument page = Loaded("just text, no markup");
  EXPECT_EQ(page.Body().TextContent(), "just text, no markup");
  EXPECT_EQ(page.QuerySelectorAll("body").Length(), 1);
}

TEST(HtmlDocumentTest, DeepNestingLoadsInBoundedTime) {
  std::string deep;
  for (int k = 0; k < 200000; ++k) deep += "<div>";
  deep += "<span id=end>end</span>";
  const HtmlDocument page = Loaded(deep);
  EXPECT_NE(page.Body().TextContent().find("end"), std::string::npos);
  EXPECT_GT(page.QuerySelectorAll("div").Length(), 1000);
  // Nesting that real pages use is left alone.
  std::string nested;
  for (int k = 0; k < 900; ++k) nested += "<div><span>";
  nested += "<i id=inner>x</i>";
  const HtmlDocument ordinary = Loaded(nested);
  EXPECT_EQ(ordinary.ElementById("inner").TextContent(), "x");
  EXPECT_EQ(ordinary.QuerySelectorAll("div").Length(), 900);
}

std::vector<std::string> IdsOf(const HtmlElementList& list) {
  std::vector<std::string> ids;
  for (int k = 1; k <= list.Length(); ++k) ids.push_back(list.Item(k).Id());
  return ids;
}

TEST(HtmlDocumentTest, SelectorsMatchWhatBrowsersMatch) {
  const HtmlDocument page = Loaded(
      "<div id=top class='x y'><table id=t><tr><td id=c1><a id=l1 href=1>1</a></td>"
      "<td id=c2><span id=s><a id=l2>2</a></span></td></tr></table>"
      "<p id=p1 lang=en-US data-k='Abc def'>p</p><p id=p2>q</p>"
      "<ul id=u><li id=i1></li><li id=i2></li><li id=i3></li><li id=i4></li></ul></div>");
  using Ids = std::vector<std::string>;
  const struct {
    const char* selector;
    Ids ids;
  } cases[] = {
      {"td>a", {"l1"}},
      {"td > a", {"l1"}},
      {"td a", {"l1", "l2"}},
      {"td>span>a", {"l2"}},
      {"#p1+p", {"p2"}},
      {"#p1 +p", {"p2"}},
      {"table~p", {"p1", "p2"}},
      {"#c1+td a", {"l2"}},
      {"div.x.y > ul > li:nth-child(2n+1)", {"i1", "i3"}},
      {"li:nth-child(-n+2)", {"i1", "i2"}},
      {"li:nth-child( odd )", {"i1", "i3"}},
      {"li:nth-child(3)", {"i3"}},
      {"li:nth-last-child(1)", {"i4"}},
      {"li:first-child", {"i1"}},
      {"li:last-child", {"i4"}},
      {"td:only-child", {}},
      {"a:only-child", {"l1", "l2"}},
      {"[lang|=en]", {"p1"}},
      {"[lang|=en-U]", {}},
      {"[data-k~=def]", {"p1"}},
      {"[data-k~='c d']", {}},
      {"[data-k*='c d']", {"p1"}},
      {"[data-k$=DEF i]", {"p1"}},
      {"[data-k$=DEF]", {}},
      {"[data-k^='']", {}},
      {"[DATA-K]", {"p1"}},
      {"p:not(#p1)", {"p2"}},
      {"ul :not(li)", {}},
      {"a, #c1", {"c1", "l1", "l2"}},
      {"td>a,td>span>a,#l1", {"l1", "l2"}},
      {"TD > A", {"l1"}},
      {":root", {""}},
      // Selectors that do not parse find nothing.
      {"td>>a", {}}, {"td>", {}}, {">td", {}}, {"a,,b", {}}, {"\xff", {}}, {"d\xffiv", {}}, {"[lang='\xc3']", {}},
      {"li:nth-child(2n+)", {}}, {":not(:not(p))", {}}, {":not(a b)", {}}, {"a|b", {}},
      {"li:nth-child(28888888888888888888)", {}},
      // Numbers of any length, leading zeros included.
      {"li:nth-child(-n+28888888888888888888)", {"i1", "i2", "i3", "i4"}},
      {"li:nth-child(0000000002)", {"i2"}},
      {"li:nth-child(00000000002n+0000000003)", {"i3"}},
      {"li:nth-child(99999999999n+1)", {"i1"}},
      {"li:nth-last-child(-00000000001n+00000000002)", {"i3", "i4"}},
  };
  for (const auto& c : cases) EXPECT_EQ(IdsOf(page.QuerySelectorAll(c.selector)), c.ids) << c.selector;
  // The selector is matched against the whole page; only elements below the node are given.
  EXPECT_EQ(IdsOf(page.ElementById("c2").QuerySelectorAll("tr > td > span > a")), Ids{"l2"});
  EXPECT_EQ(IdsOf(page.ElementById("c2").QuerySelectorAll("td")), Ids{});
}

TEST(HtmlDocumentTest, FieldsAfterHostileMarkupAreFound) {
  const auto repeat = [](std::string_view piece, int times) {
    std::string text;
    for (int k = 0; k < times; ++k) text += piece;
    return text;
  };
  const std::string field = "<input name='x' value='found'>";
  const struct {
    const char* name;
    std::string page;
  } cases[] = {
      {"unclosed divs", repeat("<div>", 3000) + field},
      {"unclosed inline and block", repeat("<b><i><div><span>", 3000) + field},
      {"misnested", repeat("<b><div></b>", 3000) + field},
      {"svg title", "<svg><title>" + repeat("<div>", 3000) + field},
      {"abrupt comment", "a<!-->b" + repeat("<div>", 3000) + field},
      {"abrupt comment with a dash", "a<!--->b" + field},
      {"comment ended by --!>", "<!-- x --!>" + field},
      {"table soup", repeat("<table><form><tr><td><select><option>", 500) + field},
      {"input in a row outside a cell", "<table><tr>" + field + "<td>x</td></tr></table>"},
      {"content after the end of the page", "<html><body></body></html>" + field},
      {"nul bytes", std::string("<p a=\"\0\">\0</p><script>\0</script>", 32) + field},
  };
  for (const auto& c : cases) {
    const HtmlDocument page = Loaded(c.page);
    EXPECT_EQ(page.QuerySelectorAll("[name='x']").ItemAt(1).GetAttribute("value"), "found") << c.name;
    EXPECT_EQ(page.ElementsByName("x").Length(), 1) << c.name;
  }
}

TEST(HtmlDocumentTest, AttributeFloodsAreCutButOnlyInTags) {
  std::string flood;
  for (int k = 1; k <= 5000; ++k) flood += " a" + std::to_string(k) + "='" + std::to_string(k) + "'";
  const HtmlDocument page =
      Loaded("<p id=f" + flood + "><script>var s = \"<p" + flood + ">\";</script><input name=after value=1>");
  const HtmlDocument tag = page.ElementById("f");
  EXPECT_EQ(tag.GetAttribute("a255"), "255");
  EXPECT_FALSE(tag.HasAttribute("a300"));
  EXPECT_EQ(page.QuerySelectorAll("[name='after']").ItemAt(1).GetAttribute("value"), "1");
  // Inside a script the same text is not a tag and stays whole.
  EXPECT_NE(page.QuerySelectorAll("script").ItemAt(1).TextContent().find("a5000='5000'"), std::string::npos);
  // What forms and look-ups read stays past the cut, the first of each name only.
  const HtmlDocument late = Loaded("<input" + flood + " NAME=tradeId id=t value=1 type=hidden class=c name=x value=2>"
                                   "<?x" + flood + "><input name=after value=3>");
  const HtmlDocument field = late.QuerySelectorAll("[name='tradeId']").ItemAt(1);
  EXPECT_EQ(field.GetAttribute("value"), "1");
  EXPECT_EQ(field.Id(), "t");
  EXPECT_EQ(field.GetAttribute("type"), "hidden");
  EXPECT_EQ(field.ClassName(), "c");
  EXPECT_FALSE(field.HasAttribute("a300"));
  EXPECT_EQ(late.QuerySelectorAll("input[type=hidden].c#t").Length(), 1);
  // A processing instruction is no tag: its text is not cut, and the field after it is found.
  EXPECT_EQ(late.QuerySelectorAll("[name='after']").ItemAt(1).GetAttribute("value"), "3");
}

TEST(HtmlDocumentTest, PagesAreDecodedToUtf8) {
  const std::string gbkPage = CodePage936FromUtf8(
      "<html><head><meta http-equiv=Content-Type content='text/html; charset=gbk'></head>"
      "<body><input name=r value='张三'></body></html>");
  EXPECT_EQ(Loaded(gbkPage).QuerySelectorAll("[name='r']").ItemAt(1).GetAttribute("value"), "张三");
  // A page that is UTF-8 already is not decoded again whatever it declares.
  EXPECT_EQ(Loaded("<meta charset=gbk><input name=r value='张三'>").ElementsByName("r").ItemAt(1).GetAttribute("value"),
            "张三");
  EXPECT_EQ(Loaded(Utf16Bytes("<input name=r value='张三'>", true).insert(0, "\xFF\xFE"))
                .ElementsByName("r")
                .ItemAt(1)
                .GetAttribute("value"),
            "张三");
  // Bytes that decode to nothing become U+FFFD; character references to no character give nothing bad.
  const HtmlDocument broken = Loaded("<p id=p title='a\xFF'>b\xC3&#xD800;&#x110000;&#0;c</p>");
  EXPECT_EQ(broken.ElementById("p").GetAttribute("title"), "a\xEF\xBF\xBD");
  EXPECT_EQ(ValidUtf8Prefix(broken.ElementById("p").TextContent()), broken.ElementById("p").TextContent().size());
}

TEST(HtmlDocumentTest, EveryLabelOfGbkDecodesAsCodePage936) {
  // Not in GB2312 proper, and the euro sign at code page 936's 0x80 and at GB18030's A2 E3.
  const std::string value = CodePage936FromUtf8("喆镕堃") + "\x80\xA2\xE3";
  for (const char* label : {"gbk", "gb2312", "GB2312", "x-gbk", "chinese", "csgb2312", "gb_2312-80", "gb18030"}) {
    const std::string page = std::string("<meta charset=") + label + "><input name=r value='" + value + "'>";
    EXPECT_EQ(Loaded(page).ElementsByName("r").ItemAt(1).GetAttribute("value"), "喆镕堃€€") << label;
  }
}

TEST(HtmlDocumentTest, ABrokenByteAfterALessThanSignHidesNoField) {
  // As "?", the byte would make "<? ...>" of the text: a processing instruction up to the field's ">".
  const std::string cases[] = {"<p><\xFF <input name=tradeId value=1></p>",
                               "<meta charset=gbk><p><\xFF <input name=tradeId value=1></p>",
                               "<meta charset=x-nonsense><p><\xFF <input name=tradeId value=1></p>"};
  for (const std::string& page : cases) {
    const HtmlDocument document = Loaded(page);
    EXPECT_EQ(document.QuerySelectorAll("[name='tradeId']").ItemAt(1).GetAttribute("value"), "1") << page;
    EXPECT_EQ(document.QuerySelectorAll("p").ItemAt(1).TextContent(), "<\xEF\xBF\xBD ") << page;
  }
}

TEST(HtmlDocumentTest, MarkupIsWrittenFromTheTreeTheParserBuilt) {
  const struct {
    std::string inner;  // of <div id=w>
    std::string markup;  // its outer HTML
    const char* within;  // a selector for QuerySelectorAllWithin
    int found;
  } cases[] = {
      // The parser nests what follows these void names inside them: it is kept.
      {"<embed><input name=x></embed>", "<embed><input name=\"x\"></embed>", "embed > input", 1},
      {"<wbr><input name=x>", "<wbr><input name=\"x\"></wbr>", "wbr > input", 1},
      {"<source><input name=x>", "<source><input name=\"x\"></source>", "input", 1},
      {"<track><input name=x>", "<track><input name=\"x\"></track>", "input", 1},
      {"<keygen><input name=x>", "<keygen><input name=\"x\"></keygen>", "input", 1},
      // Written void when empty; the copy keeps what follows beside it.
      {"<embed></embed><input name=x>", "<embed><input name=\"x\">", "div > input", 1},
      {"<br><input name=x>", "<br><input name=\"x\">", "div > input", 1},
      // Raw text only inside script and style: elsewhere the text stays text.
      {"<xmp>&lt;input name=x&gt;</xmp>", "<xmp>&lt;input name=x&gt;</xmp>", "input", 0},
      {"<iframe>&lt;input name=x&gt;</iframe>", "<iframe>&lt;input name=x&gt;</iframe>", "input", 0},
      {"<noembed>&lt;input name=x&gt;</noembed>", "<noembed>&lt;input name=x&gt;</noembed>", "input", 0},
      {"<noframes>&lt;input name=x&gt;</noframes>", "<noframes>&lt;input name=x&gt;</noframes>", "input", 0},
      {"<noscript>&lt;input name=x&gt;</noscript>", "<noscript>&lt;input name=x&gt;</noscript>", "input", 0},
      {"<plaintext>&lt;input name=x&gt;", "<plaintext>&lt;input name=x&gt;</plaintext>", "input", 0},
      {"<script>if (a < b) s = '<input name=x>';</script>", "<script>if (a < b) s = '<input name=x>';</script>",
       "input", 0},
  };
  for (const auto& c : cases) {
    const HtmlDocument page = Loaded("<body><div id=w>" + c.inner + "</div></body>");
    const HtmlDocument div = page.ElementById("w");
    EXPECT_EQ(div.OuterHtml(), "<div id=\"w\">" + c.markup + "</div>") << c.inner;
    EXPECT_EQ(div.InnerHtml(), c.markup) << c.inner;
    EXPECT_EQ(div.QuerySelectorAllWithin(c.within).Length(), c.found) << c.inner;
    EXPECT_EQ(div.QuerySelectorAllWithin("*").Length(), div.QuerySelectorAll("*").Length() + 3) << c.inner;
  }
}

TEST(HtmlDocumentTest, GroupsAndChainsOfAnyLength) {
  std::string nested;
  for (int k = 1; k <= 100; ++k) nested += "<div id=d" + std::to_string(k) + ">";
  const HtmlDocument page = Loaded("<body>" + nested + "<ul><li id=i1><li id=i2><li id=i3></ul>");
  using Ids = std::vector<std::string>;
  std::string many;  // 70 compounds that find nothing, then one that finds
  for (int k = 0; k < 70; ++k) many += "#none" + std::to_string(k) + ", ";
  std::string straddling;  // the pass of 63 compounds ends inside "ul > li + li"
  for (int k = 0; k < 62; ++k) straddling += "x, ";
  std::string chain = "body";  // 81 compounds
  for (int k = 0; k < 80; ++k) chain += " > div";
  std::string descendants = "div";  // 100 compounds, the last one alone
  for (int k = 1; k < 100; ++k) descendants += " div";
  const struct {
    std::string selector;
    Ids ids;
  } cases[] = {
      {many + "#i2", {"i2"}},
      {many + "#d3, li:last-child", {"d3", "i3"}},
      {straddling + "ul > li + li", {"i2", "i3"}},
      {straddling + "ul li ~ li", {"i2", "i3"}},
      {chain + " > #d81", {"d81"}},
      {chain + " > #d80", {}},
      {chain + "#d80", {"d80"}},
      {descendants, {"d100"}},
      {descendants + " li:first-child", {"i1"}},
      {descendants + " div", {}},
      {"#d99 " + descendants.substr(4), {}},
  };
  for (const auto& c : cases) EXPECT_EQ(IdsOf(page.QuerySelectorAll(c.selector)), c.ids) << c.selector.substr(0, 40);
}

TEST(HtmlDocumentTest, HostileInputsThroughEveryOperation) {
  const std::vector<std::string> pages = {
      "", "<", "</", "<<<>>>", "<div", "<p><table><td><li></p></td>", "</html></body><body><html>",
      std::string("<p a=\"\0\">\0x</p>", 14), "\xff\xfe<p>\xc3\x28\xe2\x82</p>", "<script>never closed",
      "<!-- never closed", "<![CDATA[x]]>", "<svg><foreignObject><math><mi><p>x</svg>", "<template><td>x",
      "<table><form><tr><input name=a><select><option><select>", std::string(100000, '<'),
      [] {
        std::string soup;
        for (int k = 0; k < 20000; ++k) soup += "<b><i></b></i><a><p></a>";
        return soup;
      }(),
  };
  const std::vector<std::string> selectors = {"*", "p", "[name='a']", "", "\xff", std::string("a\0b", 3), "a:not(",
                                              ":nth-child(999999999999n)", std::string(5000, '['),
                                              ":not(:not(p))", "a > > b"};
  for (const std::string& html : pages) {
    SCOPED_TRACE(html.substr(0, 30));
    HtmlDocument page;
    EXPECT_TRUE(page.Load(html));
    EXPECT_EQ(page.NodeType(), 9);
    for (const std::string& selector : selectors) {
      const HtmlElementList list = page.QuerySelectorAll(selector);
      list.ItemAt(1).GetAttribute("name");
      page.QuerySelector(selector).OuterHtml();
      page.Body().QuerySelectorAllWithin(selector);
      page.ElementsByTagName(selector);
      page.ElementsByName(selector);
      page.ElementsByClassName(selector);
      page.ElementById(selector);
    }
    const HtmlElementList all = page.All();
    for (int k = 1; k <= all.Length() && k <= 50; ++k) {
      const HtmlDocument node = all.ItemAt(k);
      node.HasAttributes();
      node.HasChildNodes();
      node.TagName();
      node.Title();
      node.Href();
      node.InnerText();
      node.TextContent();
      node.InnerHtml();
      node.ChildNodes().ItemAt(1).OuterHtml();
      node.ParentNode().NodeType();
    }
    page.Title();
    page.InnerText();
    page.OuterHtml();
  }
}

}  // namespace
}  // namespace tessaloy
