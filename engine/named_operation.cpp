/*
 * Finds an operation by scanning its table in order; the first exact match wins.
 */
#include "engine/named_operation.h"

namespace engine {

const NamedOperation* findOperation(std::span<const NamedOperation> table, std::string_view name) {
  for (const NamedOperation& op : table)
    if (op.name == name) return &op;
  return nullptr;
}

}  // namespace engine
