/*
 * Guards JSON parsing and gives typed access to the result. Text passes a linear bounds scan
 * before the recursive parser sees it, and either step can end in nullopt. The typed reads all go
 * through one member lookup and then check the stored type, so nothing is converted between types.
 * The fallback overloads wrap the optional ones.
 */
#include "bindings/json.h"

#include <array>
#include <limits>

namespace bindings::json {

namespace {

// True when the text keeps to kMaxDepth and kMaxObjectMembers (it may still be bad JSON).
bool withinBounds(std::string_view text) {
  // Members counted per open object; arrays hold a slot too, so depth is the stack's height.
  std::array<std::size_t, kMaxDepth + 1> members{};
  // Slot 0 stands for the top level, outside any container, hence the extra element.
  std::array<bool, kMaxDepth + 1> isObject{};
  std::size_t depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        // Skips the escaped character, so the quote in \" does not end the string.
        ++i;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        inString = true;
        break;
      case '{':
      case '[':
        // With 64 containers open, the 65th opener is refused before it could index past the
        // arrays.
        if (depth == kMaxDepth) return false;
        ++depth;
        members[depth] = 0;
        isObject[depth] = c == '{';
        break;
      case '}':
      case ']':
        // A stray closer must not wrap the unsigned depth; the parser rejects such text later.
        if (depth > 0) --depth;
        break;
      case ':':
        // Outside strings each member has one colon, so repeated keys count too: the 1024th
        // passes, the 1025th fails.
        if (depth > 0 && isObject[depth] && ++members[depth] > kMaxObjectMembers) return false;
        break;
      default:
        break;
    }
  }
  return true;
}

}  // namespace

std::optional<Json> parse(std::string_view text) {
  if (!withinBounds(text)) return std::nullopt;
  Json value = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

std::string dump(const Json& value) {
  return value.dump(-1, ' ', /*ensure_ascii=*/false, Json::error_handler_t::replace);
}

const Json* member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  // The pointer refers into the object, so it must not outlive it.
  return it == object.end() ? nullptr : &*it;
}

std::optional<std::string> getString(const Json& object, std::string_view key) {
  const Json* value = member(object, key);
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

std::optional<std::int64_t> getInt(const Json& object, std::string_view key) {
  const Json* value = member(object, key);
  if (!value) return std::nullopt;
  // Tested first because is_number_integer is also true for unsigned values; 9223372036854775808
  // gives nullopt here instead of wrapping negative.
  if (value->is_number_unsigned()) {
    auto n = value->get<std::uint64_t>();
    if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return std::nullopt;
    }
    return static_cast<std::int64_t>(n);
  }
  if (value->is_number_integer()) return value->get<std::int64_t>();
  return std::nullopt;
}

std::optional<bool> getBool(const Json& object, std::string_view key) {
  const Json* value = member(object, key);
  if (!value || !value->is_boolean()) return std::nullopt;
  return value->get<bool>();
}

std::string getString(const Json& object, std::string_view key, std::string_view fallback) {
  auto value = getString(object, key);
  return value ? *value : std::string(fallback);
}

std::int64_t getInt(const Json& object, std::string_view key, std::int64_t fallback) {
  return getInt(object, key).value_or(fallback);
}

bool getBool(const Json& object, std::string_view key, bool fallback) {
  return getBool(object, key).value_or(fallback);
}

}  // namespace bindings::json
