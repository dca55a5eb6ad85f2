#include "support/html_fields.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/html_document.hpp"
#include "support/text.hpp"
#include "testing/file_bytes.hpp"

namespace tessaloy {
namespace {

using testing::FileBytes;

NamedFields ByDocument(const std::string& page) {
  HtmlDocument document;
  document.Load(page);
  return NamedFieldsOf(document);
}

// The pass and the document agree on a page, or the pass leaves the page to the document.
void ExpectSameFields(const std::string& page, const std::string& label) {
  const std::optional<NamedFields> pass = ReadNamedFields(page);
  if (!pass) return;
  const NamedFields document = ByDocument(page);
  EXPECT_EQ(pass->values, document.values) << label;
  EXPECT_EQ(pass->hasPasswordField, document.hasPasswordField) << label;
}

std::vector<std::filesystem::path> FilesUnder(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) files.push_back(entry.path());
  return files;
}

TEST(HtmlFieldsTest, PassAndDocumentAgreeOnEveryFixtureAndFuzzSeed) {
  const std::filesystem::path fixtures = TESSALOY_FIXTURES;
  std::vector<std::filesystem::path> files = FilesUnder(fixtures);
  for (const char* folder : {"corpus", "findings"}) {
    const std::vector<std::filesystem::path> seeds = FilesUnder(fixtures.parent_path() / "fuzz" / folder);
    files.insert(files.end(), seeds.begin(), seeds.end());
  }
  ASSERT_GT(files.size(), 20u);
  int readByPass = 0;
  for (const std::filesystem::path& file : files) {
    const std::string bytes = FileBytes(file.string());
    ExpectSameFields(bytes, file.string());
    // The fuzz targets read their first byte as a choice; the rest is the page.
    if (!bytes.empty()) ExpectSameFields(bytes.substr(1), file.string() + " after its first byte");
    readByPass += ReadNamedFields(bytes).has_value();
  }
  EXPECT_GT(readByPass, static_cast<int>(files.size()) / 2);
  // The consign page itself is read by the pass.
  const std::string consign = FileBytes((fixtures / "consign_page.html").string());
  const std::optional<NamedFields> fields = ReadNamedFields(consign);
  ASSERT_TRUE(fields);
  EXPECT_GT(fields->values.size(), 90u);
  EXPECT_FALSE(fields->hasPasswordField);
}

// Markup where parsers disagree most; the pass must read each as the document does.
TEST(HtmlFieldsTest, PassAndDocumentAgreeOnHardMarkup) {
  std::string deep;
  for (int i = 0; i < 400; ++i) deep += "<div><b>";
  deep += "<input name=deep value=d>";
  std::string crowded = "<input";
  for (int i = 0; i < 300; ++i) crowded += " a" + std::to_string(i) + "=x";
  crowded += " name=crowded value=c><input name=after value=a>";
  const std::vector<std::string> pages = {
      "<form><input name=a value=1><form><input name=a value=2><input name=b value=3>",
      "<form><input name=a value=1><table><tr><input name=b value=2><td><input name=c value=3></table><input "
      "name=d value=4></form>",
      "<table><input name=t value=1><tr><td>x</td><input name=u value=2></tr></table>",
      "<input NAME=Up VALUE=Case><input name=up value=lower><input name=dup value=1 name=dup2 value=2>",
      "<input name value=novalue><input name=empty value><input name=checked checked><input value=orphan>",
      "<input name=e value='&amp;&lt;&#x4e2d;&#0;&#xD800;&nbsp;x'><input name=q value=\"a'b\">",
      "<script><input name=s value=script></script><style><input name=st></style><textarea><input name=ta "
      "value=1></textarea><title><input name=ti value=2></title><xmp><input name=x value=3></xmp>"
      "<noscript><input name=ns value=4></noscript><iframe><input name=if value=5></iframe>",
      "<!--><input name=c1 value=1><!---><input name=c2 value=2><!-- <input name=c3> --><input name=c4 value=4>",
      "<html><body><input name=in value=1></body></html><input name=after value=root><p><input name=again>",
      "<select name=sel><option value=o1>1<input name=in value=sel></select><button name=btn value=b>",
      "<p><input type=password name=pw><input type=PASSWORD name=pw2><div type=password></div>",
      "<?php <input name=pi value=1> ?><input name=pi2 value=2><!DOCTYPE x><input name=dt value=3>",
      "\xEF\xBB\xBF<input name=bom value=\xE4\xB8\xAD>",
      "<meta charset=gbk><input name=g value=\xD6\xD0\xCE\xC4>",
      std::string("<input name=n\0ul value=v\0x>", 28),
      "<input name=a value=1/><input/name=b/value=2><input name = c value = 3 ><input name=d value=\"4",
      deep,
      crowded,
      "",
      "plain text, no markup",
  };
  for (const std::string& page : pages) {
    ASSERT_TRUE(ReadNamedFields(page).has_value()) << page;
    ExpectSameFields(page, page);
  }
  const NamedFields fields = *ReadNamedFields(pages[0]);
  EXPECT_EQ(fields["a"], "1");  // the first element of a name counts
  EXPECT_EQ(fields["b"], "3");
  EXPECT_EQ(fields["missing"], "");
  EXPECT_TRUE(ReadNamedFields(pages[10])->hasPasswordField);
  EXPECT_FALSE(ReadNamedFields(pages[9])->hasPasswordField);
}

// A misplaced <html> or <body> start tag is dropped by this parser; browsers add its attributes to the open
// element. The pass cannot see it, so such a page is left to the document.
TEST(HtmlFieldsTest, PagesWithAMisplacedHtmlOrBodyTagAreLeftToTheDocument) {
  for (const std::string page : {"<html><body><input name=a value=1><html name=h value=2>",
                                 "<body><input name=a value=1><body name=b value=2>"}) {
    EXPECT_FALSE(ReadNamedFields(page).has_value()) << page;
    EXPECT_EQ(ByDocument(page)["a"], "1");
  }
}

}  // namespace
}  // namespace tessaloy
