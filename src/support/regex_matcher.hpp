#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace tessaloy {

// One regular expression (JavaScript syntax) run over one subject; the matches are kept for querying.
// Match and group indexes count from 1; positions are 0-based byte offsets into the subject. Any bytes
// may be given: invalid UTF-8 in the subject is never matched, and the whole search has bounded work:
// past the bound it stops, keeps the matches found before and reports no further ones.
class RegexMatcher {
 public:
  // Discards earlier results and finds the matches (all when global, else the first). With quoteMarker
  // every "#引号" in the pattern stands for a double quote. True when the pattern compiled and ran (also
  // without a match); false for an invalid pattern.
  bool Execute(std::string_view pattern, std::string_view subject, bool caseSensitive = false,
               bool multiline = true, bool global = true, bool quoteMarker = false);

  // The pattern of the last Execute; empty before any.
  std::string PatternText() const;
  // The subject with the matches replaced; "$1".."$99" stand for a group's text, "$&" for the match,
  // "$$" for a dollar sign.
  std::string ReplaceAll(std::string_view replacement) const;
  int MatchCount() const;
  // Empty text for an index beyond the matches; position is set only when wantPosition.
  std::string MatchText(int matchIndex) const;
  std::string MatchText(int matchIndex, int& position, bool wantPosition) const;
  // Empty text when the group took part in no match or an index is out of range (position then -1).
  std::string GroupText(int matchIndex, int groupIndex) const;
  std::string GroupText(int matchIndex, int groupIndex, int& position, bool wantPosition) const;
  // Capturing groups of the first match; 0 when there is none.
  int GroupCount() const;

 private:
  struct Span {
    size_t start = 0;
    size_t length = 0;
    bool set = false;
  };
  struct Match {
    Span whole;
    std::vector<Span> groups;
  };
  const Span* GroupSpan(int matchIndex, int groupIndex) const;

  std::string pattern_;
  std::string subject_;
  std::vector<Match> matches_;
};

}  // namespace tessaloy
