/*
 * Cuts an absolute address into a lower-case scheme, a lower-case host and a numeric port, so that
 * two origins compare by plain equality. Path, query and fragment are ignored. A part that breaks
 * the rules yields no origin, so sameOrigin() is false even for two identical malformed addresses.
 */
#include "platform/url_origin.h"

#include <algorithm>
#include <cctype>

namespace {

std::string lowered(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

std::optional<UrlOrigin> urlOrigin(std::string_view url) {
  const auto schemeEnd = url.find("://");
  if (schemeEnd == std::string_view::npos) return std::nullopt;
  UrlOrigin origin;
  origin.scheme = lowered(url.substr(0, schemeEnd));
  if (origin.scheme == "https") {
    origin.port = 443;
  } else if (origin.scheme == "http") {
    origin.port = 80;
  } else {
    return std::nullopt;
  }
  std::string_view rest = url.substr(schemeEnd + 3);
  // With no delimiter the search gives npos, and substr() then takes the whole rest.
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  // User information would let "https://service@elsewhere/" read as the service at a glance.
  if (authority.empty() || authority.find('@') != std::string_view::npos) return std::nullopt;

  std::string_view host = authority;
  std::string_view port;
  bool hasPort = false;
  // An IPv6 literal contains colons itself, so the port is looked for only after the bracket:
  // "[::1]:8443" splits into "[::1]" and "8443".
  if (authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(0, close + 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      port = after.substr(1);
      hasPort = true;
    }
  } else if (const auto colon = authority.find(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
    hasPort = true;
  }
  if (host.empty() || host == "[]") return std::nullopt;
  if (hasPort) {
    // The five-digit cap keeps stoi() from overflowing; "99999" gets through to the range check
    // and fails there. A second colon, as in "host:1:2", fails the digit test.
    if (port.empty() || port.size() > 5 ||
        !std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); })) {
      return std::nullopt;
    }
    const int number = std::stoi(std::string(port));
    if (number < 1 || number > 65535) return std::nullopt;
    origin.port = number;
  }
  origin.host = lowered(host);
  return origin;
}

bool sameOrigin(std::string_view a, std::string_view b) {
  auto first = urlOrigin(a);
  auto second = urlOrigin(b);
  return first && second && *first == *second;
}
