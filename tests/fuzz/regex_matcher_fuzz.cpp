// RegexMatcher: the input's first byte gives the options, then a pattern and a subject.
#include "fuzz_input.hpp"
#include "support/regex_matcher.hpp"

using namespace tessaloy;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input(data, size);
  // The four low bits each switch one option of Execute: 5 sets the first and the third.
  const uint8_t flags = input.Byte();
  const std::string_view pattern = input.Piece();
  const std::string_view subject = input.Rest();
  RegexMatcher matcher;
  const bool ran = matcher.Execute(pattern, subject, flags & 1, flags & 2, flags & 4, flags & 8);
  if (!ran) fuzz::Check(matcher.MatchCount() == 0, "an invalid pattern leaves no matches");
  matcher.PatternText();
  const int count = matcher.MatchCount();
  for (int k = 1; k <= count && k <= 32; ++k) {
    // Starts at -1 so that a MatchText that leaves it unset fails the next check.
    int position = -1;
    const std::string text = matcher.MatchText(k, position, true);
    // The sign is tested before the cast, which would turn a negative position into a huge one.
    fuzz::Check(position >= 0 && static_cast<size_t>(position) + text.size() <= subject.size(), "match inside");
    fuzz::Check(subject.substr(position, text.size()) == text, "match text is the subject's");
    // Goes one past the last group on purpose: with two groups, g runs from 0 to 3.
    for (int g = 0; g <= matcher.GroupCount() + 1 && g < 8; ++g) matcher.GroupText(k, g, position, true);
  }
  matcher.ReplaceAll("[$1|$&|$$|$99]");
  if (ran && count > 0) {
    fuzz::Check(matcher.ReplaceAll("$&") == subject, "replacing each match by itself gives the subject");
  }
  // The program's own use: the declared charset in the first 1024 bytes of a page.
  RegexMatcher meta;
  // The pattern is fixed, so it must run on any subject, even one without a match; GroupText is
  // then still asked for its group.
  fuzz::Check(meta.Execute("<meta.+?charset=[^\\w]?([-\\w]+)", subject.substr(0, 1024)), "meta pattern runs");
  fuzz::Check(fuzz::IsUtf8(meta.GroupText(1, 1)), "charset name is UTF-8");
  return 0;
}
