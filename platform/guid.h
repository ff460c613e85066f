#pragma once
// Random identifiers in the form the service and the batch file names use: 32 lower-case
// hexadecimal digits in groups 8-4-4-4-12 joined by "-" (version 4, RFC 4122 variant).

#include <string>

std::string newGuid();
