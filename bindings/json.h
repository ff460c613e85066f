#pragma once
// JSON as the service speaks it. Member order is part of several wire formats, so every value
// is an ordered_json: members are written in the order they were added or parsed.

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace bindings::json {

using Json = nlohmann::ordered_json;

// Bounds every text must keep to before it is parsed: deeper nesting or a bigger object is
// refused by a linear scan, since parsing, dumping, comparing and copying a value all recurse
// into it and an object's members are looked up one by one.
inline constexpr std::size_t kMaxDepth = 64;
inline constexpr std::size_t kMaxObjectMembers = 1024;

// The value of a whole JSON text (surrounding whitespace allowed), or nullopt when the text is
// not exactly one JSON value or passes one of the bounds above. Never throws; logs nothing,
// since a caller that receives a bad answer says in its own words what it was reading.
std::optional<Json> parse(std::string_view text);

// Compact text, no whitespace, non-ASCII written as UTF-8. Bytes in strings that are not valid
// UTF-8 come out as U+FFFD instead of throwing.
std::string dump(const Json& value);

// The member `key` of `object`, or nullptr when `object` is not an object or has no such
// member. A member whose value is null is returned (as a null value), so callers can tell
// "absent" from "null".
const Json* member(const Json& object, std::string_view key);

// Typed reads of a member: nullopt when it is absent or of another type. getInt takes JSON
// integers only (not 1.5, not "1"), within the range of int64.
std::optional<std::string> getString(const Json& object, std::string_view key);
std::optional<std::int64_t> getInt(const Json& object, std::string_view key);
std::optional<bool> getBool(const Json& object, std::string_view key);

// The same reads with a fallback for the absent or mistyped case.
std::string getString(const Json& object, std::string_view key, std::string_view fallback);
std::int64_t getInt(const Json& object, std::string_view key, std::int64_t fallback);
bool getBool(const Json& object, std::string_view key, bool fallback);

}  // namespace bindings::json
