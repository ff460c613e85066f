#pragma once
// Random identifiers the service hands out, all from OpenSSL's CSPRNG. Each returns "" (with an
// error in the log) only if the random generator fails, which callers answer as a fault.

#include <string>
#include <string_view>

namespace service {

// A random (version 4) GUID: lower-case hexadecimal, groups 8-4-4-4-12 joined by "-".
std::string newGuid();

// A device token: 64 lower-case hexadecimal characters (32 random bytes).
std::string newDeviceToken();

// A confirmation code: 6 decimal digits, uniformly drawn.
std::string newConfirmationCode();

// Shapes, for checking what clients send back.
bool isGuid(std::string_view text);
bool isDeviceToken(std::string_view text);

}  // namespace service
