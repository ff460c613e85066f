#pragma once
// The origin (scheme, host, port) of an absolute address, to tell whether an address the
// service hands out leads back to the configured service. Only "https" and "http" addresses
// have an origin here; an address with user information ("user@host"), an empty host or a bad
// port has none, so it never compares equal to anything.

#include <optional>
#include <string>
#include <string_view>

struct UrlOrigin {
  std::string scheme;  // lower case
  std::string host;    // lower case; an IPv6 literal keeps its brackets
  int port = 0;        // the scheme's default when the address gives none

  friend bool operator==(const UrlOrigin&, const UrlOrigin&) = default;
};

std::optional<UrlOrigin> urlOrigin(std::string_view absoluteUrl);

// True when both addresses have an origin and the origins are the same.
bool sameOrigin(std::string_view a, std::string_view b);
