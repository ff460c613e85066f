// `zarvex sign`: prints the Authorization header value the client sends for one request, the
// tool an integrator needs when a service answers "InvalidSign". The secret comes from a file
// or the environment, never from the command line (which other users of the machine can read),
// and is never printed.

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>

#include "app/command.h"
#include "content/tools/command_line.h"
#include "platform/file_store.h"
#include "platform/service_settings.h"
#include "platform/zarvex_api.h"

namespace {

constexpr const char* kProgram = "zarvex sign";

constexpr const char* kDescription = R"(Prints the value of the "Authorization" header the client sends for one request:
  Signature clientId="ID",algorithm="hmac-sha256",timestamp="T",signature="...")";

constexpr const char* kFooter = R"(
The secret is never printed. Exit status: 0 printed, 1 a file could not be read, 2 bad
arguments.
)";

int usage(std::string_view problem) { return cli::refuse(kProgram, problem); }

// Takes plain decimal digits that fit a signed 32-bit number: "0" passes, "007" is refused for its
// leading zero. An empty result means refused, so a timestamp of 0 stays distinguishable from an
// error.
std::optional<std::int32_t> parseTimestamp(std::string_view text) {
  if (text.empty() || (text.size() > 1 && text.front() == '0')) return std::nullopt;
  // Parsing into 64 bits lets 2147483648 be read correctly and then refused by the range check
  // below. The comparison with the end of the text refuses "12s", where from_chars would stop
  // happily after the 12.
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 0 ||
      value > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(value);
}

// Checks the form only, capitals A to Z and at least one of them: "GET" passes, "get" does not.
// The verb is signed as given, so it is refused here rather than changed to capitals.
bool isVerb(std::string_view verb) {
  if (verb.empty()) return false;
  for (char c : verb)
    if (c < 'A' || c > 'Z') return false;
  return true;
}

// Judges the option texts first, then reads the body and the secret, and signs last, so a mistyped
// option is reported before any file is opened. Files that cannot be read return 1; everything
// refused as an argument, a missing secret included, returns 2.
int runSign(std::span<const std::string_view> args) {
  std::string clientId, verb, path, query, body, bodyFile, timestampText, secretFile;
  bool explain = false;
  auto app = cli::makeApp(kProgram, kDescription);
  app->footer(kFooter);
  // What is signed must be what was meant: an option given twice is refused, not guessed at.
  app->option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::Throw);
  app->add_option("--client-id", clientId, "the client identifier")->type_name("ID")->required();
  app->add_option("--verb", verb, "GET, POST or PUT, as sent")->type_name("VERB")->required();
  app->add_option("--path", path, "the path that is signed, e.g. /v3/_ping (no base URL, no query)")
      ->type_name("PATH")
      ->required();
  app->add_option("--query", query, "the query exactly as sent after \"?\" (default: none)")
      ->type_name("TEXT");
  auto* bodyText = app->add_option("--body", body, "the body exactly as sent (default: none)")
                       ->type_name("TEXT");
  auto* bodyFileOption =
      app->add_option("--body-file", bodyFile, "the body as the bytes of FILE")->type_name("FILE");
  // The body has one source at most, so the file's bytes, which overwrite `body` further down,
  // can't silently replace text given with --body.
  bodyText->excludes(bodyFileOption);
  app->add_option("--timestamp", timestampText,
                  "the second the request was signed at, seconds since 1970 UTC")
      ->type_name("T")
      ->required();
  auto* secretFileOption =
      app->add_option("--secret-file", secretFile,
                      "a file holding the client secret (one final line break is ignored);\n"
                      "without it the secret is read from ZARVEX_CLIENT_SECRET")
          ->type_name("FILE");
  app->add_flag("--explain", explain,
                "also print the text that is signed (it holds no secret) to stderr,\n"
                "to compare with what the service signed");
  if (auto code = cli::run(*app, args)) return *code;

  // required() only ensures that the option was given; an empty value is caught here.
  if (clientId.empty()) return usage("--client-id is empty");
  if (!isVerb(verb)) return usage("--verb must be a verb in capitals, e.g. GET");
  if (!path.starts_with("/")) return usage("--path must start with \"/\"");
  const auto timestamp = parseTimestamp(timestampText);
  if (!timestamp)
    return usage(
        "--timestamp must be whole seconds since 1970, digits without sign or leading "
        "zeros, at most 2147483647");

  // The option converts to true when it was given. The bytes are signed exactly as read: a final
  // line break counts as part of the body, unlike in the secret file.
  if (*bodyFileOption) {
    std::string error;
    auto bytes = readWholeFile(bodyFile, &error);
    if (!bytes) {
      std::fprintf(stderr, "zarvex sign: %s\n", error.c_str());
      return 1;
    }
    body = std::move(*bytes);
  }

  std::optional<std::string> secret;
  if (*secretFileOption) {
    std::string error;
    secret = readWholeFile(secretFile, &error);
    if (!secret) {
      std::fprintf(stderr, "zarvex sign: %s\n", error.c_str());
      return 1;
    }
    // The order matters: removing "\n" first exposes the "\r" of a Windows line ending, so
    // "abc\r\n" becomes "abc". Just one line break goes; "abc\n\n" keeps its first.
    if (secret->ends_with("\n")) secret->pop_back();
    if (secret->ends_with("\r")) secret->pop_back();
  } else {
    secret = clientSecretFromEnvironment();
  }
  // Both sources meet here, so a secret file holding nothing but a line break is refused like an
  // unset variable.
  if (!secret || secret->empty())
    return usage("no client secret: set " + std::string(kClientSecretVariable) +
                 " or give --secret-file");

  ZarvexAPI api;
  api.ClientID = clientId;
  api.clientSecret = std::move(*secret);
  api.currentTimestamp = *timestamp;
  const std::string header = api.GetAuthHeaderSignature(body, verb, path, query);
  // Goes to stderr so that stdout carries the header value alone and can be captured by a script.
  if (explain)
    std::fprintf(stderr, "string to sign: %s\n", api.stringToSign(body, verb, path, query).c_str());
  std::printf("%s\n", header.c_str());
  return 0;
}
// Initializing this constant is what adds the command to the table; nothing reads the value
// afterwards.
[[maybe_unused]] const bool kRegistered = registerCommand(
    {"sign", "prints the Authorization header the client would send for one request", runSign});

}  // namespace
