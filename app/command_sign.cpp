// `zarvex sign`: prints the Authorization header value the client sends for one request, the
// tool an integrator needs when a service answers "InvalidSign". The secret comes from a file
// or the environment, never from the command line (which other users of the machine can read),
// and is never printed.

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <map>
#include <optional>
#include <string>

#include "app/command.h"
#include "platform/file_store.h"
#include "platform/service_settings.h"
#include "platform/zarvex_api.h"

namespace {

// Turns the command line into one request, loads the secret and lets ZarvexAPI, the client's own
// class, build the header, so that the output follows the client's signing code. runSign checks
// the arguments before it opens a file, then reads the body, then the secret, and prints the
// header last. A refused argument leaves through usage with 2, an unreadable file with 1. In a
// signing run stdout carries the header alone, which lets a script capture it.
constexpr std::string_view kUsage =
    "usage: zarvex sign --client-id ID --verb VERB --path PATH [--query TEXT] "
    "[--body TEXT | --body-file FILE] --timestamp T [--secret-file FILE] [--explain]";

constexpr std::string_view kHelp = R"(
Prints the value of the "Authorization" header the client sends for one request:
  Signature clientId="ID",algorithm="hmac-sha256",timestamp="T",signature="..."

  --client-id ID      the client identifier
  --verb VERB         GET, POST or PUT, as sent
  --path PATH         the path that is signed, e.g. /v3/_ping (no base URL, no query)
  --query TEXT        the query exactly as sent after "?" (default: none)
  --body TEXT         the body exactly as sent (default: none)
  --body-file FILE    the body as the bytes of FILE
  --timestamp T       the second the request was signed at, seconds since 1970 UTC
  --secret-file FILE  a file holding the client secret (one final line break is ignored);
                      without it the secret is read from ZARVEX_CLIENT_SECRET
  --explain           also print the text that is signed (it holds no secret) to stderr,
                      to compare with what the service signed

The secret is never printed. Exit status: 0 printed, 1 a file could not be read, 2 bad
arguments.
)";

// Returns 2 so that a caller can refuse and leave in one statement. The views are printed with an
// explicit length because a string_view need not end in a null character.
int usage(std::string_view problem) {
  if (!problem.empty())
    std::fprintf(stderr, "zarvex sign: %.*s\n", static_cast<int>(problem.size()), problem.data());
  std::fprintf(stderr, "%.*s\n", static_cast<int>(kUsage.size()), kUsage.data());
  return 2;
}

std::optional<std::int32_t> parseTimestamp(std::string_view text) {
  // "0" passes but "007" does not, so a second is not accepted with padding in front of it.
  if (text.empty() || (text.size() > 1 && text.front() == '0')) return std::nullopt;
  // Read into 64 bits so that 2147483648 parses and is then refused by the range check below.
  // "12s" fails because parsing stops before the "s", and "-5" because the value is negative.
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 0 ||
      value > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(value);
}

// Checks the form alone: "PATCH" passes, "get" and an empty text do not.
bool isVerb(std::string_view verb) {
  if (verb.empty()) return false;
  for (char c : verb)
    if (c < 'A' || c > 'Z') return false;
  return true;
}

int runSign(std::span<const std::string_view> args) {
  // The options that take a value. --explain and --help stand alone and are handled before this
  // table is consulted.
  static const std::map<std::string_view, bool> kKnown = {
      {"--client-id", true}, {"--verb", true},      {"--path", true},      {"--query", true},
      {"--body", true},      {"--body-file", true}, {"--timestamp", true}, {"--secret-file", true}};
  // The keys are views into the argument texts, which must outlive this map; the values are
  // copies.
  std::map<std::string_view, std::string> options;
  bool explain = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    if (arg == "--explain") {
      explain = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      std::printf("%.*s\n%.*s", static_cast<int>(kUsage.size()), kUsage.data(),
                  static_cast<int>(kHelp.size()), kHelp.data());
      return 0;
    }
    std::string_view name = arg;
    std::optional<std::string_view> value;
    // Splits at the first "=" only, so "--query=a=b" gives the name --query and the value "a=b".
    if (auto equals = arg.find('='); arg.starts_with("--") && equals != std::string_view::npos) {
      name = arg.substr(0, equals);
      value = arg.substr(equals + 1);
    }
    if (!kKnown.count(name)) return usage("unknown argument \"" + std::string(arg) + "\"");
    if (options.count(name)) return usage(std::string(name) + " is given twice");
    if (!value) {
      if (i + 1 >= args.size()) return usage(std::string(name) + " needs a value");
      // Takes the next argument whatever it looks like: "--body --explain" signs the body
      // "--explain" and does not switch explain on.
      value = args[++i];
    }
    options[name] = std::string(*value);
  }

  // Must come before the checks below, which use operator[]: on a missing key that would insert an
  // empty text and report the wrong problem.
  for (std::string_view required : {"--client-id", "--verb", "--path", "--timestamp"})
    if (!options.count(required)) return usage(std::string(required) + " is missing");
  if (options.count("--body") && options.count("--body-file"))
    return usage("give --body or --body-file, not both");
  if (options["--client-id"].empty()) return usage("--client-id is empty");
  if (!isVerb(options["--verb"])) return usage("--verb must be a verb in capitals, e.g. GET");
  if (!options["--path"].starts_with("/")) return usage("--path must start with \"/\"");
  const auto timestamp = parseTimestamp(options["--timestamp"]);
  if (!timestamp)
    return usage(
        "--timestamp must be whole seconds since 1970, digits without sign or leading "
        "zeros, at most 2147483647");

  std::string body = options.count("--body") ? options["--body"] : std::string();
  if (options.count("--body-file")) {
    std::string error;
    auto bytes = readWholeFile(options["--body-file"], &error);
    if (!bytes) {
      std::fprintf(stderr, "zarvex sign: %s\n", error.c_str());
      return 1;
    }
    // The file's bytes are signed unchanged, a final line break included, unlike the secret's.
    body = std::move(*bytes);
  }

  std::optional<std::string> secret;
  if (options.count("--secret-file")) {
    std::string error;
    secret = readWholeFile(options["--secret-file"], &error);
    if (!secret) {
      std::fprintf(stderr, "zarvex sign: %s\n", error.c_str());
      return 1;
    }
    // The order matters: a file ending in "\r\n" loses both characters, one ending in "\n\n" only
    // the last. A file holding just a line break becomes empty and is refused below.
    if (secret->ends_with("\n")) secret->pop_back();
    if (secret->ends_with("\r")) secret->pop_back();
  } else {
    // Used only without --secret-file; an empty secret file does not fall back to the environment.
    secret = clientSecretFromEnvironment();
  }
  if (!secret || secret->empty())
    return usage("no client secret: set " + std::string(kClientSecretVariable) +
                 " or give --secret-file");

  // The identity, secret and time are set before the header is asked for, as the signature is made
  // from this object.
  ZarvexAPI api;
  api.ClientID = options["--client-id"];
  api.clientSecret = std::move(*secret);
  api.currentTimestamp = *timestamp;
  const std::string query = options.count("--query") ? options["--query"] : std::string();
  const std::string header =
      api.GetAuthHeaderSignature(body, options["--verb"], options["--path"], query);
  // Gets the same four arguments as the header did, so the text shown belongs to the signature
  // printed.
  if (explain) {
    std::fprintf(stderr, "string to sign: %s\n",
                 api.stringToSign(body, options["--verb"], options["--path"], query).c_str());
  }
  std::printf("%s\n", header.c_str());
  return 0;
}

// Nothing reads this constant; its initializer is there to put the command into the table.
[[maybe_unused]] const bool kRegistered = registerCommand(
    {"sign", "prints the Authorization header the client would send for one request", runSign});

}  // namespace
