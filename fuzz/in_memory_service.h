#pragma once
// The service's endpoints over a store in memory, for the targets that feed the service's
// readers; a target makes it again now and then so a long run does not grow it without bound.

#include <memory>

#include "service/endpoints.h"
#include "service/store.h"
#include "service/translations.h"

namespace fuzz {

struct InMemoryService {
  std::unique_ptr<service::Store> store = service::Store::open(":memory:");
  service::Translations translations;
  service::Endpoints endpoints{*store, translations, {}};
};

}  // namespace fuzz
