#pragma once

#include <cstdint>
#include <string>

#include "table_schema.h"

namespace quibly {

enum class ChangeKind { insert, update, remove };

// One committed change of a row that members may watch live. Rows hold every column of the
// table, in schema order; old_record is set for updates and removals.
struct RowChange {
  Table table;
  ChangeKind kind;
  std::string critter_id;
  Row record;
  Row old_record;
  std::int64_t committed_at;
};

}  // namespace quibly
