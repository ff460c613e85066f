#pragma once
// The reference service as the client's tests run it: one client with the test's own secret,
// the shipped menu translations, and a cheap password hash (the stored form is the same; only
// the cost differs). Header-only: the tests that use it link the service anyway.

#include <string>

#include "service/service.h"

namespace testing_support {

inline service::ServiceOptions clientTestServiceOptions(const std::string& clientId,
                                                        const std::string& secret) {
  service::ServiceOptions options;
  options.clients = {{clientId, secret}};
  options.translationsDir = service::defaultTranslationsDir();
  options.passwordIterations = 1000;
  return options;
}

}  // namespace testing_support
