/*
 * Checks the regular expression wrapper: compile gives either a regex or an error with its offset,
 * and the regex then answers through matches, fullMatch or search. Results are byte offsets into
 * the UTF-8 subject, while the pattern itself works on characters. Failures during compiling or
 * matching are expected to log one error and read as no match, so the tests for them start a log
 * capture first. The e-mail pattern brings most of these rules together in one realistic
 * expression.
 */
#include "bindings/regex.h"

#include <gtest/gtest.h>

#include "engine/log.h"

namespace {

using bindings::Regex;
using bindings::RegexOptions;

Regex compiled(std::string_view pattern, RegexOptions options = {}) {
  auto result = Regex::compile(pattern, options);
  if (!result) ADD_FAILURE() << "pattern did not compile: " << result.error;
  return std::move(*result.regex);
}

// The sign-in form's address check. Its "\w" stands inside brackets only, so the word class
// can be written out in place.
std::string emailPattern() {
  std::string pattern =
      R"(^(([\w-]+\.)+[\w-]+|([a-zA-Z]{1}|[\w-]{2,}))@)"
      R"(((([0-1]?[0-9]{1,2}|25[0-5]|2[0-4][0-9])\.([0-1]?[0-9]{1,2}|25[0-5]|2[0-4][0-9])\.)"
      R"(([0-1]?[0-9]{1,2}|25[0-5]|2[0-4][0-9])\.([0-1]?[0-9]{1,2}|25[0-5]|2[0-4][0-9])){1}|)"
      R"(([a-zA-Z0-9]+[\w-]+\.)+[a-zA-Z]{1}[a-zA-Z0-9-]{1,23})$)";
  // The search resumes where the replacement was inserted, so the loop ends only as long as
  // kWordCharacters itself contains no "\w".
  for (auto at = pattern.find("\\w"); at != std::string::npos; at = pattern.find("\\w", at)) {
    pattern.replace(at, 2, bindings::kWordCharacters);
  }
  return pattern;
}

TEST(Regex, ABadPatternReportsWhereCompilingStopped) {
  engine::LogCapture log;
  auto result = Regex::compile("ab(c");
  EXPECT_FALSE(result);
  EXPECT_FALSE(result.error.empty());
  // The group is never closed, which shows only at the end of the four-byte pattern, hence offset
  // 4.
  EXPECT_EQ(result.errorOffset, 4u);
  EXPECT_EQ(log.countLevel(engine::LogLevel::Error), 1u);
}

TEST(Regex, FullMatchNeedsTheWholeSubjectAndSearchFindsAPart) {
  Regex digits = compiled("[0-9]+");
  EXPECT_TRUE(digits.fullMatch("2019"));
  EXPECT_FALSE(digits.fullMatch("v2019"));
  // A final line break counts as part of the subject here, so the digits alone do not cover it.
  EXPECT_FALSE(digits.fullMatch("2019\n"));

  auto found = digits.search("v2019-03");
  ASSERT_TRUE(found);
  ASSERT_TRUE(found->groups[0]);
  // The range is half open: in "v2019-03" the digits take bytes 1 to 4, so begin is 1 and end is
  // 5. The later "03" is not reported, since search stops at the first match.
  EXPECT_EQ(found->groups[0]->begin, 1u);
  EXPECT_EQ(found->groups[0]->end, 5u);
  EXPECT_FALSE(digits.search("none"));
}

TEST(Regex, GroupsThatTookNoPartReadAsEmpty) {
  auto found = compiled("(a)|(b)").search("b");
  ASSERT_TRUE(found);
  // Group 0 is the whole match and the two alternatives follow, so the vector keeps a slot for the
  // group that took no part.
  ASSERT_EQ(found->groups.size(), 3u);
  EXPECT_FALSE(found->groups[1]);
  ASSERT_TRUE(found->groups[2]);
  EXPECT_EQ(found->groups[2]->begin, 0u);
}

TEST(Regex, OffsetsCountBytesOfUtf8) {
  auto found = compiled("b").search(
      "\xc3\xa9"
      "b");  // "éb"
  ASSERT_TRUE(found);
  // The accented letter takes two bytes, so "b" starts at 2, though it is the second character.
  EXPECT_EQ(found->groups[0]->begin, 2u);
  EXPECT_TRUE(
      compiled("^.b$").fullMatch("\xc3\xa9"
                                 "b"));  // "." is one character, not one byte
}

TEST(Regex, DollarAcceptsOneFinalLineBreakUnlessEndOnly) {
  struct Case {
    const char* subject;
    bool dollarEndOnly;
    bool matches;
  };
  // By default "$" also matches before one "\n" at the very end. Two line breaks are one too many,
  // and in "\r\n" the "\r" stands between "b" and the break. With dollarEndOnly even the single
  // "\n" is refused.
  const Case cases[] = {
      {"ab", false, true},      {"ab\n", false, true}, {"ab\n\n", false, false},
      {"ab\r\n", false, false}, {"ab", true, true},    {"ab\n", true, false},
  };
  for (const auto& c : cases) {
    Regex regex = compiled("^ab$", RegexOptions{.dollarEndOnly = c.dollarEndOnly});
    EXPECT_EQ(regex.matches(c.subject), c.matches)
        << testing::PrintToString(std::string(c.subject)) << " endOnly=" << c.dollarEndOnly;
  }
}

TEST(Regex, CaseIsSignificantUnlessAskedOtherwise) {
  EXPECT_FALSE(compiled("^[a-z]+\xc3\xa4$").matches("ABC\xc3\x84"));  // "abcä" vs "ABCÄ"
  // Folding has to reach beyond ASCII: the subject differs from the pattern in its accented letter
  // too.
  Regex folding = compiled("^[a-z]+\xc3\xa4$", RegexOptions{.caseInsensitive = true});
  EXPECT_TRUE(folding.matches("ABC\xc3\x84"));
}

TEST(Regex, WordCharactersAreLettersMarksDecimalDigitsAndConnectors) {
  struct Case {
    const char* text;
    const char* what;
    bool word;
  };
  const Case cases[] = {
      {"a", "ASCII letter", true},
      {"\xc3\xa9", "letter with accent", true},
      {"\xd0\xb6", "Cyrillic letter", true},
      {"\xcc\x81", "combining acute accent", true},
      {"7", "ASCII digit", true},
      {"\xd9\xa3", "Arabic-Indic digit three", true},
      {"_", "underscore", true},
      {"\xe2\x80\xbf", "undertie (connector punctuation)", true},
      {"\xc2\xb2", "superscript two (other number)", false},
      {"\xe2\x85\xab", "roman numeral twelve (letter number)", false},
      {"-", "hyphen", false},
      {" ", "space", false},
  };
  // kWordCharacters is only the inside of a character class, so the brackets are added here.
  Regex word = compiled("[" + std::string(bindings::kWordCharacters) + "]");
  for (const auto& c : cases) EXPECT_EQ(word.fullMatch(c.text), c.word) << c.what;
}

TEST(Regex, EmailPatternSortsAddressesByShape) {
  struct Case {
    const char* address;
    bool valid;
  };
  // A one-character name must be an ASCII letter, so "a" passes and "1" fails. A domain label
  // needs two characters, which refuses "m", and the last label needs two to 24, which refuses "e"
  // but takes "ex". The address part 256 fits none of the ranges up to 255, and it cannot pass as
  // a last label because that must begin with a letter.
  const Case cases[] = {
      {"ab@mail.example", true},
      {"a@mail.example", true},
      {"1@mail.example", false},
      {"ab.cd@mail.example", true},
      {"ab@mailexample", false},
      {"ab@m.example", false},
      {"ab@mail.e", false},
      {"ab@mail.ex", true},
      {"ab@192.168.0.1", true},
      {"ab@192.168.0.256", false},
      {"ab@mail.example\n", true},
      {"ab@mail.example\n\n", false},
      {"\xc3\xa9ric@mail.example", true},        // "éric"
      {"e\xcc\x81ric@mail.example", true},       // "éric" with a combining accent
      {"\xc2\xb2\xc2\xb2@mail.example", false},  // "²²"
      {"", false},
  };
  Regex email = compiled(emailPattern());
  for (const auto& c : cases) {
    EXPECT_EQ(email.matches(c.address), c.valid) << testing::PrintToString(std::string(c.address));
  }
}

TEST(Regex, RunawayBacktrackingStopsAtTheMatchLimit) {
  engine::LogCapture log;
  Regex nested = compiled("^(a+)+$");
  // A run of 40 letters can be split among the nested repeats in 2^39 ways, and the "b" at the end
  // makes each of them fail. Without a limit the call would practically never return.
  std::string subject(40, 'a');
  subject += 'b';
  EXPECT_FALSE(nested.matches(subject));
  EXPECT_EQ(log.countLevel(engine::LogLevel::Error), 1u);
  EXPECT_NE(log.lines(engine::LogLevel::Error).at(0).find("limit"), std::string::npos);
}

TEST(Regex, InvalidUtf8SubjectIsNoMatchWithAnError) {
  engine::LogCapture log;
  // The pattern would accept any valid text on one line, so the refusal can come only from the
  // stray byte.
  EXPECT_FALSE(compiled(".*").fullMatch("ab\xff"));
  EXPECT_EQ(log.countLevel(engine::LogLevel::Error), 1u);
}

}  // namespace
