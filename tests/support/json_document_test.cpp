#include "support/json_document.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "testing/file_bytes.hpp"

namespace tessaloy {
namespace {

JsonDocument Parsed(const std::string& text) {
  JsonDocument document;
  EXPECT_TRUE(document.Parse(text)) << text;
  return document;
}

TEST(JsonDocumentTest, NewDocumentIsAnEmptyObject) {
  JsonDocument document;
  EXPECT_EQ(document.ToText(), "{}");
  EXPECT_EQ(document.Count(""), 0);
  EXPECT_EQ(document.KindOf(""), JsonKind::Object);
}

TEST(JsonDocumentTest, UnparsableTextLeavesAnEmptyDocument) {
  const std::string deep_open(100000, '[');
  const std::string deep_balanced = std::string(100000, '[') + std::string(100000, ']');
  const std::string deep_objects = [] {
    std::string text;
    for (int k = 0; k < 20000; ++k) text += "{\"a\":";
    return text + "1" + std::string(20000, '}');
  }();
  const std::vector<std::string> inputs = {
      "", "   ", "{", "}", "not json", "{\"a\":1,}", "[1,2", "\"unterminated", "null", "{'a':1}", "{a:1}",
      "\"\xff\"", std::string("{\"a\":\0}", 7), "[1] [2]", "1e400", "\"\\x41\"", "/* c */ {}",
      std::string("{\"a\":1}\0{", 9), std::string("\"v\"\0", 4),  // a NUL byte does not end the text
      deep_open, deep_balanced, deep_objects,
  };
  for (const std::string& input : inputs) {
    SCOPED_TRACE(input.substr(0, 40));
    JsonDocument document;
    document.Parse("{\"a\":\"before\",\"list\":[1]}");
    EXPECT_FALSE(document.Parse(input));
    EXPECT_EQ(document.GetText("a"), "");
    EXPECT_EQ(document.GetText(""), "");
    EXPECT_EQ(document.Count("list"), 0);
    EXPECT_EQ(document.Count(""), 0);
    EXPECT_FALSE(document.Exists(""));
    EXPECT_FALSE(document.Exists("a"));
    EXPECT_EQ(document.ToText(), "");
    EXPECT_EQ(document.GetNumber("a"), 0);
  }
}

TEST(JsonDocumentTest, HalfASurrogatePairReadsAsOneQuestionMark) {
  const struct {
    std::string json, text;
  } cases[] = {
      {R"({"m":"\ud83d"})", "?"},
      {R"({"m":"a\udc00b"})", "a?b"},
      {R"({"m":"\ud83d\ud83d\ude00"})", "?\xF0\x9F\x98\x80"},
      {R"({"m":"\ud83d\u0041"})", "?A"},
      {R"({"m":"\\ud83d"})", "\\ud83d"},  // an escaped backslash, then plain letters
      {R"({"m":"\ud83d)", ""},              // still broken JSON
  };
  for (const auto& c : cases) {
    JsonDocument document;
    document.Parse(c.json);
    EXPECT_EQ(document.GetText("m"), c.text) << c.json;
  }
}

TEST(JsonDocumentTest, NestingUpToTheLimitParses) {
  JsonDocument document;
  EXPECT_TRUE(document.Parse(std::string(500, '[') + "\"x\"" + std::string(500, ']')));
  EXPECT_EQ(document.Count(""), 1);
  // Brackets inside strings do not count as nesting.
  EXPECT_TRUE(document.Parse("{\"a\":\"" + std::string(5000, '[') + "\\\"[\"}"));
  EXPECT_EQ(document.GetText("a").size(), 5002u);
  // A string ending in an escaped backslash ends there: the nesting after it counts.
  EXPECT_FALSE(document.Parse("[\"x\\\\\"," + std::string(600, '[') + std::string(600, ']') + "]"));
  EXPECT_TRUE(document.Parse("[\"x\\\\\"," + std::string(400, '[') + std::string(400, ']') + "]"));
  EXPECT_EQ(document.ElementText(0, ""), "x\\");
}

TEST(JsonDocumentTest, AnswerWithStatusAndList) {
  JsonDocument answer = Parsed(R"({"status":1,"list":[{"lipin":"茶杯"},{"lipin":"钥匙扣"}]})");
  EXPECT_EQ(answer.GetText("status"), "1");
  EXPECT_EQ(answer.Count("list"), 2);
  JsonDocument list = answer.SubDocument("list");
  EXPECT_EQ(list.Count(""), 2);
  JsonDocument second = list.ElementDocument(1, "");
  EXPECT_EQ(second.GetText("lipin"), "钥匙扣");
  EXPECT_EQ(second.ToText(), R"({"lipin":"钥匙扣"})");
  // Returned documents share nothing with their source.
  second.Set("lipin", "changed");
  EXPECT_EQ(list.ElementText(1, "", true), R"({"lipin":"钥匙扣"})");
  EXPECT_EQ(answer.GetText("list[1].lipin"), "钥匙扣");
}

TEST(JsonDocumentTest, TextForms) {
  const JsonDocument document = Parsed(
      R"({"s":"1","n":1,"half":2.5,"t":true,"f":false,"nul":null,"whole":1.0,"e21":1e21,"e20":1e20,)"
      R"("small":1e-7,"micro":0.000001,"sum":0.30000000000000004,"negzero":-0.0,"big":1.5e300,)"
      R"("negsmall":-2.5e-8,"dec":123.456,"huge":12345678901234567890,"neg":-42,"frac":1.25e21,)"
      R"("tiny":1.2345e-10,"zh":"中文","arr":[1,"a"],"obj":{"k":"v"},"min":5e-324,"max":1.7976931348623157e308,)"
      R"("wide":123456789012345680000,"third":0.3333333333333333})");
  const struct {
    const char* path;
    const char* text;
  } cases[] = {
      {"s", "1"},         {"n", "1"},
      {"half", "2.5"},    {"t", "true"},
      {"f", "false"},     {"nul", ""},
      {"missing", ""},    {"whole", "1"},
      {"e21", "1e+21"},   {"e20", "100000000000000000000"},
      {"small", "1e-7"},  {"micro", "0.000001"},
      {"sum", "0.30000000000000004"},
      {"negzero", "0"},   {"big", "1.5e+300"},
      {"negsmall", "-2.5e-8"},
      {"dec", "123.456"}, {"huge", "12345678901234567890"},
      {"neg", "-42"},     {"frac", "1.25e+21"},
      {"tiny", "1.2345e-10"},
      {"zh", "中文"},     {"arr", "[1,\"a\"]"},
      {"obj", "{\"k\":\"v\"}"},
      {"min", "5e-324"},  {"max", "1.7976931348623157e+308"},
      {"wide", "123456789012345680000"},
      {"third", "0.3333333333333333"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(document.GetText(c.path), c.text) << c.path;
  }
  EXPECT_EQ(document.GetText("s", true), "\"1\"");
  EXPECT_EQ(document.GetText("small", true), "1e-7");
  EXPECT_EQ(document.GetJson("nul"), "");
  EXPECT_EQ(document.GetJson("obj"), "{\"k\":\"v\"}");
}

TEST(JsonDocumentTest, CountIsForArraysOnly) {
  const JsonDocument document = Parsed(R"({"o":{"a":1},"s":"abc","a":[1,2,3],"e":[]})");
  const struct {
    const char* path;
    int count;
  } cases[] = {{"o", 0}, {"s", 0}, {"missing", 0}, {"a", 3}, {"e", 0}, {"", 0}, {"a[0]", 0}};
  for (const auto& c : cases) EXPECT_EQ(document.Count(c.path), c.count) << c.path;
}

TEST(JsonDocumentTest, PathsAndTheRootPrefix) {
  const JsonDocument object = Parsed(
      R"({"da":{"da":[1,2],"x":"inner"},"data":"d","list":[{"a":"b","m":[[0,"deep"]]}],"x":"outer"})");
  const JsonDocument array = Parsed(R"([5,{"da":"member"}])");
  const struct {
    const JsonDocument* document;
    const char* path;
    const char* text;
    int count;
  } cases[] = {
      {&object, "da.da", "{\"da\":[1,2],\"x\":\"inner\"}", 0},  // the member named da
      {&object, "da.da.da", "[1,2]", 2},
      {&object, "da.da[1]", "2", 0},
      {&object, "da.x", "outer", 0},             // da stands for the root first
      {&object, "da.da.x", "inner", 0},
      {&object, "data", "d", 0},                 // merely begins with the letters d and a
      {&object, "da.list[0].a", "b", 0},
      {&object, "list[0].a", "b", 0},
      {&object, "list[0].m[0][1]", "deep", 0},
      {&object, "da.missing", "", 0},
      {&object, "list[1].a", "", 0},
      {&object, "x.y", "", 0},
      {&array, "", "[5,{\"da\":\"member\"}]", 2},
      {&array, "da", "[5,{\"da\":\"member\"}]", 2},
      {&array, "[0]", "5", 0},
      {&array, "da[0]", "5", 0},
      {&array, "[1].da", "member", 0},
      {&array, "da[1].da", "member", 0},
      // Malformed paths reach nothing.
      {&object, "list..a", "", 0},
      {&object, "x.", "", 0},
      {&object, ".x", "", 0},
      {&object, "list[", "", 0},
      {&object, "list[x]", "", 0},
      {&object, "list[-1]", "", 0},
      {&object, "list[]", "", 0},
      {&object, "list[0]a", "", 0},
      {&object, "list[99999999999]", "", 0},
      {&object, "da.", "", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.document->GetText(c.path), c.text) << c.path;
    EXPECT_EQ(c.document->Count(c.path), c.count) << c.path;
  }
  EXPECT_EQ(object.Count("da"), 0);  // da alone is the root, an object
}

TEST(JsonDocumentTest, ResolvePathGivesTheRootBasedForm) {
  const JsonDocument document = Parsed(R"({"da":{"k":1},"list":[1]})");
  const struct {
    const char* path;
    const char* resolved;
    bool holds;
  } cases[] = {
      {"", "da", true},          {"da", "da", true},          {"list", "da.list", true},
      {"da.list", "da.list", true}, {"da.k", "da.da.k", true}, {"[0]", "da[0]", false},
      {"missing", "da.missing", false},
  };
  for (const auto& c : cases) {
    std::string path = c.path;
    EXPECT_EQ(document.ResolvePath(path), c.holds) << c.path;
    EXPECT_EQ(path, c.resolved) << c.path;
  }
}

TEST(JsonDocumentTest, MissingDocumentsAnswerEmpty) {
  const JsonDocument document = Parsed(R"({"list":[{"a":1},{"a":2}],"s":"x"})");
  const JsonDocument empties[] = {
      document.SubDocument("missing"),    document.ElementDocument(2, "list"), document.ElementDocument(-1, "list"),
      document.ElementDocument(0, "s"),   document.ElementDocument(0, "missing"),
  };
  for (const JsonDocument& empty : empties) {
    EXPECT_EQ(empty.Count(""), 0);
    EXPECT_EQ(empty.GetText(""), "");
    EXPECT_EQ(empty.GetText("a"), "");
    EXPECT_FALSE(empty.Exists(""));
    EXPECT_EQ(empty.KindOf(""), JsonKind::Null);
    EXPECT_EQ(empty.ToText(), "");
  }
  EXPECT_EQ(document.ElementText(2, "list"), "");
  EXPECT_EQ(document.ElementText(1, "list", true), "{\"a\":2}");
  EXPECT_EQ(document.ElementDocument(1, "list").GetText("a"), "2");
}

TEST(JsonDocumentTest, KindOf) {
  const JsonDocument document = Parsed(R"({"s":"x","a":[],"o":{},"n":1.5,"i":3,"b":false,"z":null})");
  const struct {
    const char* path;
    JsonKind kind;
  } cases[] = {{"s", JsonKind::String},  {"a", JsonKind::Array},   {"o", JsonKind::Object},
               {"n", JsonKind::Number},  {"i", JsonKind::Number},  {"b", JsonKind::Boolean},
               {"z", JsonKind::Null},    {"gone", JsonKind::Null}, {"", JsonKind::Object}};
  for (const auto& c : cases) EXPECT_EQ(document.KindOf(c.path), c.kind) << c.path;
  EXPECT_EQ(static_cast<int>(JsonKind::String), 6);
  EXPECT_EQ(static_cast<int>(JsonKind::Array), 5);
  EXPECT_EQ(static_cast<int>(JsonKind::Object), 4);
  EXPECT_TRUE(document.Exists("b"));
  EXPECT_FALSE(document.Exists("z"));
}

TEST(JsonDocumentTest, SerialisationEscapes) {
  const struct {
    const char* parsed;  // a JSON string literal's body
    const char* written;
  } cases[] = {
      {R"(q\"b\\)", R"(q\"b\\)"},
      {R"(\b\f\n\r\t)", R"(\b\f\n\r\t)"},
      {R"(\u0000\u0001\u001F)", R"(\u0000\u0001\u001f)"},
      {R"(\u007f\u0080\u009F\u00a0)", "\\u007f\\u0080\\u009f\xC2\xA0"},
      {R"(\u00AD\u0600\u0604\u0605\u070F)", "\\u00ad\\u0600\\u0604\xD8\x85\\u070f"},
      {R"(\u17b4\u17b5\u200b\u200c\u200f\u2027\u2028\u202f)",
       "\\u17b4\\u17b5\xE2\x80\x8B\\u200c\\u200f\xE2\x80\xA7\\u2028\\u202f"},
      {R"(\u2060\u206F\uFEFF\uFFEF\uFFF0\uFFFF)", "\\u2060\\u206f\\ufeff\xEF\xBF\xAF\\ufff0\\uffff"},
      {R"(中文/\u4e2d)", "中文/中"},
      {R"(\ud83d\ude00)", "\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) {
    JsonDocument document = Parsed(std::string("{\"k\":\"") + c.parsed + "\"}");
    EXPECT_EQ(document.ToText(), std::string("{\"k\":\"") + c.written + "\"}") << c.parsed;
    // What is written reads back as the same string.
    JsonDocument again = Parsed(document.ToText());
    EXPECT_EQ(again.GetText("k"), document.GetText("k")) << c.parsed;
  }
  EXPECT_EQ(Parsed("{ \"a\" : [ 1 , 2 ] ,\n\"b\" : { } }").ToText(), R"({"a":[1,2],"b":{}})");
}

TEST(JsonDocumentTest, MemberOrderIsKeptAndARepeatedNameKeepsTheLastValue) {
  EXPECT_EQ(Parsed(R"({"b":1,"a":2,"b":3,"c":{"z":1,"y":2}})").ToText(), R"({"b":3,"a":2,"c":{"z":1,"y":2}})");
  std::vector<std::string> names = {"stale"};
  EXPECT_EQ(Parsed(R"({"z":1,"m":2,"a":3})").MemberNames(names, ""), 3);
  EXPECT_EQ(names, (std::vector<std::string>{"z", "m", "a"}));
  EXPECT_EQ(Parsed(R"({"s":"x"})").MemberNames(names, "s"), 0);
  EXPECT_TRUE(names.empty());
}

TEST(JsonDocumentTest, PlainTextSetKeepsBackslashesVerbatim) {
  JsonDocument document;
  ASSERT_TRUE(document.Set("p", R"(\u0041\n)"));
  EXPECT_EQ(document.GetText("p"), R"(\u0041\n)");
  EXPECT_EQ(document.ToText(), R"({"p":"\u0041\n"})");
  // A reader of the JSON text decodes the escapes.
  JsonDocument reader = Parsed(document.ToText());
  EXPECT_EQ(reader.GetText("p"), "A\n");
  // Backslashes that begin no JSON escape are written escaped, so that the text stays readable JSON.
  const struct {
    const char* stored;
    const char* written;
    const char* read_back;
  } cases[] = {
      {R"(a\"b)", R"("a\"b")", "a\"b"},
      {R"(end\)", R"("end\\")", "end\\"},
      {R"(\x41)", R"("\\x41")", "\\x41"},
      {R"(\\)", R"("\\")", "\\"},
      {R"(\/\b\f\r\t)", R"("\/\b\f\r\t")", "/\b\f\r\t"},
      {R"(\ud83d\ude00)", R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
      {R"(\ud800x)", R"("\\ud800x")", "\\ud800x"},
      {R"(\ude00)", R"("\\ude00")", "\\ude00"},
      {R"(\u12)", R"("\\u12")", "\\u12"},
  };
  for (const auto& c : cases) {
    JsonDocument stored;
    ASSERT_TRUE(stored.Set("p", c.stored));
    EXPECT_EQ(stored.GetText("p"), c.stored);
    EXPECT_EQ(stored.ToText(), std::string("{\"p\":") + c.written + "}") << c.stored;
    EXPECT_EQ(Parsed(stored.ToText()).GetText("p"), c.read_back) << c.stored;
  }
  // A U+2400 in parsed text also leaves as a backslash.
  EXPECT_EQ(Parsed("{\"k\":\"a\xE2\x90\x80z\"}").GetText("k"), "a\\z");
  // Append and SetElement store plain text as ordinary strings.
  ASSERT_TRUE(document.Append(R"(a\b"c)", "list"));
  EXPECT_EQ(document.GetText("list", true), R"(["a\\b\"c"])");
  EXPECT_EQ(document.ElementText(0, "list"), R"(a\b"c)");
}

TEST(JsonDocumentTest, ParseOfATopLevelString) {
  JsonDocument document;
  EXPECT_TRUE(document.Parse(R"("{\"a\":[1,2]}")", false));
  EXPECT_EQ(document.Count("a"), 2);
  EXPECT_TRUE(document.Parse(R"("{\"a\":[1,2]}")", true));
  EXPECT_EQ(document.GetText(""), R"({"a":[1,2]})");
  EXPECT_EQ(document.KindOf(""), JsonKind::String);
  // Text inside a string is read as JSON once, never run.
  EXPECT_FALSE(document.Parse("\"alert(1)\"", false));
  EXPECT_TRUE(document.Parse(R"("\"twice\"")", false));
  EXPECT_EQ(document.GetText(""), "twice");
  EXPECT_EQ(document.KindOf(""), JsonKind::String);
}

TEST(JsonDocumentTest, ParseReplacesEverything) {
  JsonDocument document = Parsed(R"({"a":1,"b":2})");
  ASSERT_TRUE(document.Parse(R"({"c":3})"));
  EXPECT_EQ(document.ToText(), R"({"c":3})");
  ASSERT_TRUE(document.Parse("[true]"));
  EXPECT_EQ(document.ToText(), "[true]");
  EXPECT_TRUE(document.Clear());
  EXPECT_EQ(document.ToText(), "{}");
  document.Parse("[1]");
  document.Reset();
  EXPECT_EQ(document.ToText(), "{}");
}

TEST(JsonDocumentTest, SetAsJsonMergesIntoObjects) {
  JsonDocument document = Parsed(R"({"a":"x","b":true,"n":1,"o":{"k":1},"arr":[1],"keep":"k"})");
  ASSERT_TRUE(document.Set("", R"({"a":"y","b":false,"n":2,"o":{"m":2},"arr":[2,3],"new":null})", true));
  EXPECT_EQ(document.ToText(), R"({"a":"y","b":false,"n":2,"o":{"k":1,"m":2},"arr":[1,2,3],"keep":"k","new":null})");
  EXPECT_TRUE(document.Set("o", "", true));  // an empty text merges nothing into an object
  EXPECT_EQ(document.GetText("o"), R"({"k":1,"m":2})");
  EXPECT_TRUE(document.Set("a", "", true));  // and takes away any other value
  EXPECT_FALSE(document.Exists("a"));
  EXPECT_TRUE(document.Set("keep", "[1,{\"z\":0}]", true));
  EXPECT_EQ(document.GetText("keep[1].z"), "0");
  EXPECT_FALSE(document.Set("keep", "{broken", true));
  EXPECT_EQ(document.Count("keep"), 2);
  EXPECT_TRUE(document.SetJson("o", "[\"r\"]"));
  EXPECT_EQ(document.GetText("o[0]"), "r");
  EXPECT_FALSE(document.SetJson("o", ""));
  JsonDocument array = Parsed("[1]");
  EXPECT_TRUE(array.Set("", "", true));
  EXPECT_FALSE(array.Exists(""));
}

TEST(JsonDocumentTest, Changes) {
  JsonDocument document;
  EXPECT_TRUE(document.Set("name", "张三"));
  EXPECT_TRUE(document.SetNumber("price", 2.5));
  EXPECT_TRUE(document.Append("b", "list"));
  EXPECT_TRUE(document.Append("a", "list", false, true));
  EXPECT_TRUE(document.Append("{\"c\":1}", "list", true));
  EXPECT_FALSE(document.Append("{", "list", true));
  EXPECT_EQ(document.ToText(), R"({"name":"张三","price":2.5,"list":["a","b",{"c":1}]})");
  EXPECT_TRUE(document.SetElement(1, "list", "B"));
  EXPECT_TRUE(document.SetElement(3, "list", "4", true));  // one past the end appends
  EXPECT_FALSE(document.SetElement(9, "list", "x"));
  EXPECT_FALSE(document.SetElement(0, "name", "x"));
  EXPECT_TRUE(document.RemoveElement(0, "list"));
  EXPECT_FALSE(document.RemoveElement(5, "list"));
  EXPECT_EQ(document.GetText("list"), R"(["B",{"c":1},4])");
  EXPECT_TRUE(document.Set("list[1].c", "v"));
  EXPECT_TRUE(document.Set("da.name", "李四"));  // the leading da stands for the root
  EXPECT_TRUE(document.Remove("price"));
  EXPECT_FALSE(document.Remove(""));
  EXPECT_EQ(document.ToText(), R"({"name":"李四","list":["B",{"c":"v"},4]})");
  // A change below a missing member cannot be made.
  EXPECT_FALSE(document.Set("missing.x", "v"));
  EXPECT_FALSE(document.SetNumber("name.x", 1));
  EXPECT_FALSE(document.Set("list[7]", "v"));
  EXPECT_EQ(document.ToText(), R"({"name":"李四","list":["B",{"c":"v"},4]})");
  // Set on the empty path replaces the root.
  EXPECT_TRUE(document.Set("", "only"));
  EXPECT_EQ(document.ToText(), "\"only\"");
}

TEST(JsonDocumentTest, ChangesThroughTheRootPrefix) {
  enum Change { kSet, kSetJson, kSetNumber, kAppend, kRemove };
  const struct {
    const char* before;
    Change change;
    const char* path;
    bool made;
    const char* after;
  } cases[] = {
      // A value that the path read as it stands cannot take goes below the root.
      {"{}", kSet, "da.status", true, R"({"status":"1"})"},
      {"{}", kSetJson, "da.list", true, R"({"list":1})"},
      {"{}", kSetNumber, "da.price", true, R"({"price":1})"},
      {"{}", kAppend, "da.list", true, R"({"list":["1"]})"},
      {R"({"da":{}})", kSet, "da.y", true, R"({"da":{"y":"1"}})"},  // unless the member da can take it
      {"[0]", kSet, "da[1]", true, R"([0,"1"])"},
      {R"({"x":null})", kSet, "da.x", true, R"({"x":"1"})"},
      // An existing value changes where reads find it.
      {R"({"x":0})", kSet, "da.x", true, R"({"x":"1"})"},
      {R"({"da":{"x":0}})", kSet, "da.x", true, R"({"da":{"x":"1"}})"},
      {R"({"da":{"x":0}})", kRemove, "da.x", true, R"({"da":{}})"},
      {R"({"da":0})", kSet, "da.da", true, R"({"da":"1"})"},
      // Below a missing member nothing can be made.
      {"{}", kSet, "da.a.b", false, "{}"},
  };
  for (const auto& c : cases) {
    JsonDocument document = Parsed(c.before);
    bool made = false;
    switch (c.change) {
      case kSet: made = document.Set(c.path, "1"); break;
      case kSetJson: made = document.SetJson(c.path, "1"); break;
      case kSetNumber: made = document.SetNumber(c.path, 1); break;
      case kAppend: made = document.Append("1", c.path); break;
      case kRemove: made = document.Remove(c.path); break;
    }
    EXPECT_EQ(made, c.made) << c.before << " " << c.path;
    EXPECT_EQ(document.ToText(), c.after) << c.before << " " << c.path;
  }
}

TEST(JsonDocumentTest, NonFiniteNumbersAreWrittenAsNull) {
  JsonDocument document;
  document.SetNumber("nan", std::nan(""));
  document.SetNumber("inf", std::numeric_limits<double>::infinity());
  EXPECT_EQ(document.ToText(), R"({"nan":null,"inf":null})");
  EXPECT_EQ(document.GetNumber("nan"), 0);
}

TEST(JsonDocumentTest, GetNumber) {
  const JsonDocument document =
      Parsed(R"({"n":2.5,"i":-3,"s":" 12.5 ","e":"","x":"12a","t":true,"o":{},"exp":"1e3","z":null})");
  const struct {
    const char* path;
    double number;
  } cases[] = {{"n", 2.5}, {"i", -3}, {"s", 12.5}, {"e", 0},     {"x", 0},
               {"t", 1},   {"o", 0},  {"exp", 1000}, {"z", 0}, {"missing", 0}};
  for (const auto& c : cases) EXPECT_EQ(document.GetNumber(c.path), c.number) << c.path;
}

TEST(JsonDocumentTest, LeafValues) {
  const JsonDocument document = Parsed(R"({"a":"x","n":1.5,"o":{"b":true,"c":[2,"y"]},"z":null,"d":"w"})");
  std::vector<std::string> values = {"stale"};
  EXPECT_EQ(document.LeafValues(values, "", false), 3);
  EXPECT_EQ(values, (std::vector<std::string>{"x", "1.5", "w"}));
  EXPECT_EQ(document.LeafValues(values, "", true), 6);
  EXPECT_EQ(values, (std::vector<std::string>{"x", "1.5", "true", "2", "y", "w"}));
  EXPECT_EQ(document.LeafValues(values, "a", true), 0);
  EXPECT_TRUE(values.empty());
}

TEST(JsonDocumentTest, TooDeepChangesAreRefused) {
  JsonDocument document;
  const std::string deep = std::string(400, '[') + std::string(400, ']');
  EXPECT_TRUE(document.SetJson("a", deep));
  std::string path = "a";
  for (int k = 0; k < 399; ++k) path += "[0]";
  EXPECT_EQ(document.KindOf(path), JsonKind::Array);
  EXPECT_FALSE(document.SetJson(path, deep));
  EXPECT_FALSE(document.Append(deep, path, true));
  EXPECT_FALSE(document.Set(path, deep, true));
  EXPECT_TRUE(document.SetJson(path, "[]"));
}

TEST(JsonDocumentTest, CopiesAreIndependentAndMovedFromDocumentsRecover) {
  JsonDocument original = Parsed(R"({"a":"1"})");
  JsonDocument copy = original;
  copy.Set("a", "2");
  EXPECT_EQ(original.GetText("a"), "1");
  copy = original;
  EXPECT_EQ(copy.GetText("a"), "1");
  JsonDocument moved = std::move(original);
  EXPECT_EQ(moved.GetText("a"), "1");
  EXPECT_EQ(original.GetText("a"), "");  // NOLINT(bugprone-use-after-move): a moved-from document answers empty
  EXPECT_FALSE(original.Set("b", "x"));   // NOLINT(bugprone-use-after-move): its null root takes no member
  original.Reset();
  EXPECT_EQ(original.ToText(), "{}");
}

TEST(JsonDocumentTest, HostileInputsThroughEveryOperation) {
  const std::vector<std::string> hostile = {
      "", "\xff\xfe", std::string("a\0b", 3), "\xE2\x90", "\xED\xA0\x80", "[[[[", "]]]}}}", "da", "da.",
      "da[", "[0", "[99999999999999999999]", "a.b.c.d[0][1]", std::string(10000, '.'), std::string(100000, '['),
      "{\"a\":\"\xC0\xAF\"}", "\"\\u0000\"", "{\"\xff\":1}",
  };
  for (const std::string& text : hostile) {
    JsonDocument document = Parsed(R"({"a":[1,{"b":"c"}],"s":"x"})");
    document.Parse(text);
    document.Parse(text, true);
    document.Parse(R"({"a":[1,{"b":"c"}],"s":"x"})");
    document.Set(text, text);
    document.Set(text, text, true);
    document.Set("s", text);
    document.SetJson(text, text);
    std::string path = text;
    document.ResolvePath(path);
    document.Exists(text);
    document.KindOf(text);
    document.GetText(text);
    document.GetText(text, true);
    std::vector<std::string> out;
    document.MemberNames(out, text);
    document.Count(text);
    document.SubDocument(text).ToText();
    document.Append(text, text);
    document.Append(text, "a", true, true);
    document.ElementDocument(0, text);
    document.ElementText(1, text, true);
    document.SetElement(0, "a", text);
    document.SetElement(1, "a", text, true);
    document.RemoveElement(0, text);
    document.Remove(text);
    document.SetNumber(text, 1);
    document.GetNumber(text);
    document.GetNumber("s");
    document.LeafValues(out, text, true);
    // Whatever was stored, what is written reads back.
    const std::string written = document.ToText();
    JsonDocument reread;
    EXPECT_TRUE(written.empty() || reread.Parse(written, true)) << written.substr(0, 80);
  }
}

// The value at a path read without building the document must be what the document gives.
TEST(JsonDocumentTest, TextAtAgreesWithTheParsedDocument) {
  std::vector<std::string> texts = {
      R"({"tabs":[{"content":{"address":"张三，138，杭州"}}]})",
      R"({"tabs":[{"content":{"address":"A"}}],"tabs":[{"content":{"address":"B"}}]})",
      R"({"tabs":[{"content":{"address":"A"}}],"tabs":5})",
      R"({"tabs":[{"content":{"address":"A","address":7}}]})",
      R"({"tabs":[{"content":{"address":"A"},"content":{}}]})",
      R"({"tabs":[{"x":1},{"content":{"address":"second"}}]})",
      R"({"tabs":[{"content":{"address":{"a":[1,2]}}}]})",
      R"({"tabs":[{"content":{"address":[1,"x"]}}]})",
      R"({"tabs":[{"content":{"address":1.5e300,"n":-0.0}}],"a":{"b":true,"c":null}})",
      R"({"tabs":[{"content":{"address":18446744073709551615}}],"a":[[1,2],[3,-4]]})",
      R"({"tabs":[{"content":{"address":"\ud83d\ude00 \ud83d \u0000 \u2400 \\"}}]})",
      R"({"tabs":{"0":{"content":{"address":"object, not array"}}}})",
      R"("{\"tabs\":[{\"content\":{\"address\":\"inside a string\"}}]}")",
      R"("\"{\\\"a\\\":1}\"")",
      R"({"da":{"a":"root da"},"a":"plain"})",
      R"({"a":{"b":"x"}} trailing)",
      R"({"a":)",
      std::string("{\"a\":\"x\"}\0", 10),
      std::string(600, '[') + std::string(600, ']'),
      "[1,2,3]",
      "\"just a string\"",
      "42",
      "",
  };
  for (const char* folder : {"corpus/json_document", "findings/json_document", "corpus/shop_pages"}) {
    const std::filesystem::path seeds = std::filesystem::path(TESSALOY_FIXTURES).parent_path() / "fuzz" / folder;
    for (const auto& entry : std::filesystem::directory_iterator(seeds)) {
      const std::string bytes = testing::FileBytes(entry.path().string());
      texts.push_back(bytes);
      if (!bytes.empty()) texts.push_back(bytes.substr(1));
    }
  }
  const char* paths[] = {"tabs[0].content.address", "tabs[1].content.address", "a", "a.b", "a[1]", "a[1][1]",
                         "da.a", "page.pageSize", "mainOrders[0].id", "", "a..b", "a[x]", "tabs[0]"};
  for (const std::string& text : texts) {
    for (const bool direct : {false, true}) {
      JsonDocument document;
      document.Parse(text, direct);
      for (const char* path : paths)
        EXPECT_EQ(JsonDocument::TextAt(text, path, direct), document.GetText(path))
            << text.substr(0, 200) << " at " << path << (direct ? " direct" : "");
    }
  }
  // Generated texts, well-formed and not, around the path: every one read as the document reads it.
  const std::vector<std::string> values = {
      "\"x\"", "\"\\u4e2d\\\"\\/\\n\"", "\"\\ud83d\\ude00\"", "\"\\ud83d\"", "\"\xE4\xB8\xAD\"", "\"\xC0\x80\"",
      "\"\xED\xA0\x80\"", "\"\xF4\x90\x80\x80\"", "\"a\tb\"", "\"\\x\"", "\"\\u00\"", "\"\xE2\x90\x80\"", "\"\\u0000\"",
      "0", "-0", "12", "-12", "01", "1.5", "-0.25", "1e3", "1E-2", "123456789012345678", "1234567890123456789",
      "99999999999999999999", "1.", ".5", "-", "true", "false", "null", "tru", "nul", "{}", "[]", "[1,2]",
      "{\"a\":1}", "{\"address\":\"in\"}", "[,]", "{,}", "{\"a\" 1}", "{\"a\":1,}", "[1 2]", "\"unterminated"};
  const std::vector<std::string> spaces = {"", " ", "\n\t", "\r\n  "};
  std::mt19937 random(26);
  for (int round = 0; round < 4000; ++round) {
    const auto pick = [&](const std::vector<std::string>& from) { return from[random() % from.size()]; };
    const std::string address = pick(values), other = pick(values), sp = pick(spaces);
    std::string text;
    switch (random() % 6) {
      case 0: text = "{\"tabs\":[{\"content\":{\"address\":" + address + "}}]}"; break;
      case 1: text = sp + "{" + sp + "\"x\"" + sp + ":" + sp + other + sp + ",\"tabs\":[" + other + ",{\"content\":{\"address\":" + address + "}}]}" + sp; break;
      case 2: text = "{\"tabs\":[{\"content\":{\"address\":" + address + ",\"address\":" + other + "}}]}"; break;
      case 3: text = "{\"tabs\":[{\"content\":{\"address\":" + address + "}}],\"tabs\":" + other + "}"; break;
      case 4: text = "[" + address + "," + other + "]" + pick({"", " x", "]"}); break;
      default: text = address; break;
    }
    JsonDocument document;
    document.Parse(text, false);
    for (const char* path : {"tabs[0].content.address", "tabs[1].content.address", "x", "[1]", "tabs"})
      ASSERT_EQ(JsonDocument::TextAt(text, path), document.GetText(path)) << text << " at " << path;
  }
  EXPECT_EQ(JsonDocument::TextAt(texts[1], "tabs[0].content.address"), "B");
  // Several values and one member of every element in one pass, where that pass answers.
  const auto readsLikeTheDocument = [](const std::string& text) {
    const std::optional<JsonDocument::Reading> reading =
        JsonDocument::ReadTexts(text, {"page.pageSize", "page.totalPage"}, "mainOrders", "id");
    if (!reading) return true;
    JsonDocument document;
    document.Parse(text, false);
    std::vector<std::string> ids;
    for (int i = 0; i < document.Count("mainOrders"); ++i)
      ids.push_back(document.GetText("mainOrders[" + std::to_string(i) + "].id"));
    return reading->texts == std::vector<std::string>{document.GetText("page.pageSize"), document.GetText("page.totalPage")} &&
           reading->elementTexts == ids;
  };
  for (const std::string& text : texts) EXPECT_TRUE(readsLikeTheDocument(text)) << text.substr(0, 200);
  for (int round = 0; round < 4000; ++round) {
    const auto pick = [&](const std::vector<std::string>& from) { return from[random() % from.size()]; };
    const std::string a = pick(values), b = pick(values), c = pick(values);
    std::string text;
    switch (random() % 5) {
      case 0: text = "{\"page\":{\"pageSize\":" + a + ",\"totalPage\":" + b + "},\"mainOrders\":[{\"id\":" + c + "},{\"x\":1},{\"id\":" + a + ",\"id\":" + b + "}]}"; break;
      case 1: text = "{\"mainOrders\":[" + a + "," + b + "],\"mainOrders\":[{\"id\":" + c + "}],\"page\":" + a + "}"; break;
      case 2: text = "{\"mainOrders\":" + a + ",\"page\":{\"pageSize\":" + b + ",\"pageSize\":" + c + "}}"; break;
      case 3: text = "{\"mainOrders\":[{\"id\":" + a + "},[{\"id\":" + b + "}]],\"page\":{\"totalPage\":{\"x\":" + c + "}}}"; break;
      default: text = "[" + a + ",{\"mainOrders\":[{\"id\":" + b + "}]}]"; break;
    }
    ASSERT_TRUE(readsLikeTheDocument(text)) << text;
  }
  EXPECT_EQ(JsonDocument::ReadTexts("{\"mainOrders\":[{\"id\":\"1\"},{},{\"id\":2}],\"page\":{\"pageSize\":15}}",
                                    {"page.pageSize"}, "mainOrders", "id")
                ->elementTexts,
            (std::vector<std::string>{"1", "", "2"}));
  EXPECT_EQ(JsonDocument::TextAt(texts[12], "tabs[0].content.address"), "inside a string");
}

}  // namespace
}  // namespace tessaloy
