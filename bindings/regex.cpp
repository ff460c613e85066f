/*
 * Compiles UTF-8 patterns with PCRE2 and matches them under fixed limits. compile() pairs the
 * compiled code with a match context that carries those limits, and hands both to the Regex.
 * fullMatch() and search() share run() and differ only in the anchoring options they pass. Each
 * run allocates its own match data, so no result carries over from one match to the next.
 */
#include "bindings/regex.h"

// Has to stand before the include: it maps the plain pcre2_ names to the 8-bit library, which
// makes lengths and offsets count bytes.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "engine/log.h"

namespace bindings {

namespace {

// Backtracking memory for one match call, in KiB; PCRE2's own default is far beyond a phone's.
constexpr PCRE2_SIZE kHeapLimitKiB = 64 * 1024;

std::string errorText(int code) {
  PCRE2_UCHAR buffer[256];
  int length = pcre2_get_error_message(code, buffer, sizeof buffer);
  if (length < 0) return "error " + std::to_string(code);
  return std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
}

// A default string_view has null data; an empty literal stands in so that PCRE2 gets a real
// pointer even at length 0.
PCRE2_SPTR codeUnits(std::string_view s) {
  return reinterpret_cast<PCRE2_SPTR>(s.data() ? s.data() : "");
}

}  // namespace

// Both free functions accept null, so compile() can drop a half-built Impl at any early return.
struct Regex::Impl {
  pcre2_code* code = nullptr;
  pcre2_match_context* context = nullptr;
  ~Impl() {
    pcre2_match_context_free(context);
    pcre2_code_free(code);
  }
};

Regex::Regex(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Regex::~Regex() = default;
Regex::Regex(Regex&& other) noexcept = default;
Regex& Regex::operator=(Regex&& other) noexcept = default;

RegexCompileResult Regex::compile(std::string_view pattern, RegexOptions options) {
  // \C matches a single code unit and could split a UTF-8 character, so patterns using it are
  // refused.
  std::uint32_t flags = PCRE2_UTF | PCRE2_UCP | PCRE2_NEVER_BACKSLASH_C;
  if (options.caseInsensitive) flags |= PCRE2_CASELESS;
  if (options.dollarEndOnly) flags |= PCRE2_DOLLAR_ENDONLY;

  RegexCompileResult result;
  int errorCode = 0;
  PCRE2_SIZE errorOffset = 0;
  auto impl = std::make_unique<Impl>();
  impl->code =
      pcre2_compile(codeUnits(pattern), pattern.size(), flags, &errorCode, &errorOffset, nullptr);
  if (!impl->code) {
    result.error = errorText(errorCode);
    result.errorOffset = errorOffset;
    engine::log::error("regex: cannot compile pattern at offset " + std::to_string(errorOffset) +
                       ": " + result.error);
    return result;
  }
  impl->context = pcre2_match_context_create(nullptr);
  if (!impl->context) {
    result.error = "out of memory";
    engine::log::error("regex: cannot create a match context: out of memory");
    return result;
  }
  pcre2_set_match_limit(impl->context, options.matchLimit);
  pcre2_set_heap_limit(impl->context, kHeapLimitKiB);
  result.regex.emplace(Regex(std::move(impl)));
  return result;
}

bool Regex::fullMatch(std::string_view subject) const {
  // Anchoring the end inside the matcher makes it backtrack: "a|ab" matches all of "ab", whereas a
  // search followed by a length check would stop at "a".
  return run(subject, PCRE2_ANCHORED | PCRE2_ENDANCHORED).has_value();
}

std::optional<RegexMatch> Regex::search(std::string_view subject) const {
  return run(subject, 0);
}

std::optional<RegexMatch> Regex::run(std::string_view subject, std::uint32_t extraOptions) const {
  if (!impl_) {
    engine::log::error("regex: match on a moved-from pattern");
    return std::nullopt;
  }
  std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> data(
      pcre2_match_data_create_from_pattern(impl_->code, nullptr), &pcre2_match_data_free);
  if (!data) {
    engine::log::error("regex: cannot allocate match data: out of memory");
    return std::nullopt;
  }
  int rc = pcre2_match(impl_->code, codeUnits(subject), subject.size(), 0, extraOptions, data.get(),
                       impl_->context);
  // Not matching is an ordinary answer and is not logged, unlike the errors below.
  if (rc == PCRE2_ERROR_NOMATCH) return std::nullopt;
  if (rc < 0) {
    // The subject may be personal data (an e-mail address), so only the reason is logged.
    engine::log::error("regex: matching stopped: " + errorText(rc));
    return std::nullopt;
  }

  std::uint32_t captureCount = 0;
  pcre2_pattern_info(impl_->code, PCRE2_INFO_CAPTURECOUNT, &captureCount);
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
  RegexMatch match;
  match.groups.resize(captureCount + 1);
  // rc is one more than the highest group that was set. For "(a)|(b)" on "a", rc is 2 and group 2
  // is never read; on "b", rc is 3 and group 1 is unset. Both stay nullopt, and groups has three
  // entries either way.
  for (std::uint32_t i = 0; i <= captureCount && i < static_cast<std::uint32_t>(rc); ++i) {
    if (ovector[2 * i] == PCRE2_UNSET) continue;
    match.groups[i] = RegexSpan{ovector[2 * i], ovector[2 * i + 1]};
  }
  return match;
}

}  // namespace bindings
