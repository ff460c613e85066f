/*
 * Checks the JSON helpers: parse gives a whole value or nullopt, dump writes a value back to text,
 * and member and the typed getters read from a parsed object without converting types. The later
 * tests generate large texts to pin the nesting and member limits from both sides.
 */
#include "bindings/json.h"

#include <gtest/gtest.h>

namespace {

using bindings::json::Json;

// The key z stands before a in the text, so a container that sorted its keys would fail the
// comparison. The text has no spaces because dump writes none.
TEST(Json, MembersKeepTheirOrderThroughParseAndDump) {
  const std::string text =
      R"({"status":"success","data":{"z":1,"a":[true,null,"x"]},"message":null})";
  auto value = bindings::json::parse(text);
  ASSERT_TRUE(value);
  EXPECT_EQ(bindings::json::dump(*value), text);

  Json built;
  built["deviceToken"] = "t";
  built["eventType"] = 5;
  built["advGuid"] = nullptr;
  EXPECT_EQ(bindings::json::dump(built), R"({"deviceToken":"t","eventType":5,"advGuid":null})");
}

TEST(Json, ParseGivesNothingForTextThatIsNotOneJsonValue) {
  const std::string bad[] = {
      "",
      "{",
      R"({"a":1} trailing)",
      "[1,]",
      "{'a':1}",
      "\"\xff\"",  // not UTF-8
      "<html>Bad Gateway</html>",
  };
  for (const auto& text : bad) EXPECT_EQ(bindings::json::parse(text), std::nullopt) << text;
  // Whitespace around the value is allowed; other text after it is not.
  EXPECT_TRUE(bindings::json::parse("  [1, 2]\n"));
}

TEST(Json, DumpWritesUtf8AsIsAndReplacesInvalidBytes) {
  EXPECT_EQ(bindings::json::dump(Json("caf\xc3\xa9")), "\"caf\xc3\xa9\"");
  // The literal is split because a hex escape takes every hex digit that follows, and b is one.
  // The byte 0xff is never valid in UTF-8 and comes out as U+FFFD, the bytes ef bf bd.
  EXPECT_EQ(bindings::json::dump(Json(std::string("a\xff"
                                                  "b"))),
            "\"a\xef\xbf\xbd"
            "b\"");
}

TEST(Json, MemberTellsAbsentFromNull) {
  auto value = bindings::json::parse(R"({"message":null,"data":{}})");
  ASSERT_TRUE(value);
  // A null pointer means the member is absent; a pointer to a null value means it is present and
  // null. Values that are not objects also give a null pointer.
  const Json* message = bindings::json::member(*value, "message");
  ASSERT_NE(message, nullptr);
  EXPECT_TRUE(message->is_null());
  EXPECT_EQ(bindings::json::member(*value, "status"), nullptr);
  EXPECT_EQ(bindings::json::member(Json::array({1}), "status"), nullptr);
  EXPECT_EQ(bindings::json::member(Json("text"), "status"), nullptr);
}

TEST(Json, TypedGettersReadOnlyTheirOwnType) {
  // The member big is 2^64 - 1, while int64 ends at 2^63 - 1, so getInt must refuse it rather than
  // wrap.
  auto value = bindings::json::parse(R"({"ping":1,"big":18446744073709551615,"neg":-3,"real":1.5,)"
                                     R"("digits":"42","flag":true,"name":"n","nil":null})");
  ASSERT_TRUE(value);
  using namespace bindings::json;
  EXPECT_EQ(getInt(*value, "ping"), 1);
  EXPECT_EQ(getInt(*value, "neg"), -3);
  EXPECT_EQ(getInt(*value, "big"), std::nullopt);  // beyond int64
  EXPECT_EQ(getInt(*value, "real"), std::nullopt);
  EXPECT_EQ(getInt(*value, "digits"), std::nullopt);
  EXPECT_EQ(getString(*value, "name"), "n");
  EXPECT_EQ(getString(*value, "nil"), std::nullopt);
  EXPECT_EQ(getString(*value, "ping"), std::nullopt);
  EXPECT_EQ(getBool(*value, "flag"), true);
  EXPECT_EQ(getBool(*value, "ping"), std::nullopt);

  // The fallback stands in for a wrong type as well as for an absent member: real holds 1.5, so
  // getInt gives 7.
  EXPECT_EQ(getString(*value, "absent", "fallback"), "fallback");
  EXPECT_EQ(getInt(*value, "real", 7), 7);
  EXPECT_EQ(getBool(*value, "absent", true), true);
  EXPECT_EQ(getInt(Json::array(), "ping", 9), 9);
}

}  // namespace

namespace {

// Wraps inner in depth levels: depth 2 with braces gives {"k":{"k":1}}, and depth 0 gives inner
// alone. The close character has to match open for the text to be valid.
std::string nested(std::size_t depth, char open, char close, std::string_view inner = "1") {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += open == '{' ? std::string("{\"k\":") : "[";
  text += inner;
  for (std::size_t i = 0; i < depth; ++i) text += close;
  return text;
}

// Keys are numbered so that none repeats: 2 members give {"k0":0,"k1":1}, and 0 members give {}.
std::string object(std::size_t members) {
  std::string text = "{";
  for (std::size_t i = 0; i < members; ++i) {
    if (i) text += ',';
    text += "\"k" + std::to_string(i) + "\":" + std::to_string(i);
  }
  return text + "}";
}

// Each limit is tried at its exact value and one past it, so an off-by-one in either direction
// fails. The string case holds brackets, colons and an escaped quote, which must not be counted as
// structure.
TEST(Json, TextsPastTheDepthOrMemberBoundAreRefusedAndTheBoundItselfIsRead) {
  using bindings::json::kMaxDepth;
  using bindings::json::kMaxObjectMembers;
  const struct {
    const char* what;
    std::string text;
    bool parsed;
  } cases[] = {
      {"arrays at the bound", nested(kMaxDepth, '[', ']'), true},
      {"arrays one past it", nested(kMaxDepth + 1, '[', ']'), false},
      {"objects at the bound", nested(kMaxDepth, '{', '}'), true},
      {"objects one past it", nested(kMaxDepth + 1, '{', '}'), false},
      {"100000 levels", nested(100'000, '[', ']'), false},
      {"100000 levels, never closed", std::string(100'000, '['), false},
      {"members at the bound", object(kMaxObjectMembers), true},
      {"members one past it", object(kMaxObjectMembers + 1), false},
      {"100000 members", object(100'000), false},
      {"brackets and colons inside strings count for nothing",
       nested(kMaxDepth, '[', ']', "\"" + std::string(200, '[') + std::string(2000, ':') +
                                       "\\\"[{\""),
       true},
      {"an array of many small objects", "[" + nested(1, '{', '}') + std::string(",{\"k\":1}") +
                                             std::string(",{\"k\":2}") + "]",
       true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bindings::json::parse(c.text).has_value(), c.parsed) << c.what;
  }
}

}  // namespace
