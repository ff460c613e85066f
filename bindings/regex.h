#pragma once
// Regular expressions on UTF-8 text (PCRE2 with UTF and Unicode properties). A pattern is
// compiled once and then matched any number of times; matching never throws and is bounded by a
// match limit, so a hostile pattern or subject ends as "no match" with an error in the log.
//
// Two readings differ from some other regex platforms and are deliberate:
// - `\w` under Unicode properties is letters, all numbers and "_" (so it takes "²" and misses
//   combining marks). Where a pattern means letters, combining marks, decimal digits and
//   connector punctuation, write that class out with kWordCharacters.
// - `$` (without dollarEndOnly) also matches right before one final "\n" of the subject.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bindings {

// The items of the word class "letters, combining marks, decimal digits, connector punctuation",
// to be placed inside brackets: "[" + kWordCharacters + "-]" is that class plus the hyphen.
inline constexpr std::string_view kWordCharacters = "\\p{L}\\p{Mn}\\p{Nd}\\p{Pc}";

struct RegexOptions {
  bool caseInsensitive = false;  // Unicode case folding
  bool dollarEndOnly = false;    // `$` only at the very end, not before a final "\n"
  // Upper bound on the matcher's backtracking steps for one match call; a match that needs more
  // gives up. Far above what any well-formed pattern on a form field needs.
  std::uint32_t matchLimit = 1'000'000;
};

// Byte offsets into the subject, end exclusive.
struct RegexSpan {
  std::size_t begin = 0;
  std::size_t end = 0;
};

struct RegexMatch {
  // Index 0 is the whole match, then each capture group; a group that took no part is nullopt.
  std::vector<std::optional<RegexSpan>> groups;
};

struct RegexCompileResult;

class Regex {
 public:
  // Compiles `pattern` (UTF-8). A bad pattern gives a result without regex and logs one error
  // line with the message and offset.
  static RegexCompileResult compile(std::string_view pattern, RegexOptions options = {});

  ~Regex();
  Regex(Regex&& other) noexcept;
  Regex& operator=(Regex&& other) noexcept;

  // True when the whole subject matches (as if the pattern were anchored at both ends; a final
  // "\n" is not skipped here). False when it does not, and also, with an error in the log, when
  // the subject is not valid UTF-8 or the match limit was reached.
  bool fullMatch(std::string_view subject) const;

  // The first match anywhere in the subject (the pattern's own anchors apply), or nullopt; the
  // failure cases of fullMatch give nullopt with an error in the log.
  std::optional<RegexMatch> search(std::string_view subject) const;

  // Whether search would find a match.
  bool matches(std::string_view subject) const { return search(subject).has_value(); }

 private:
  struct Impl;
  explicit Regex(std::unique_ptr<Impl> impl);
  std::optional<RegexMatch> run(std::string_view subject, std::uint32_t extraOptions) const;
  std::unique_ptr<Impl> impl_;
};

struct RegexCompileResult {
  std::optional<Regex> regex;   // empty when the pattern did not compile
  std::string error;            // the compiler's message, when regex is empty
  std::size_t errorOffset = 0;  // byte offset in the pattern where compiling stopped
  explicit operator bool() const { return regex.has_value(); }
};

}  // namespace bindings
