/*
 * Finds a built-in file by request path. An empty path or "/" matches the entry whose path,
 * without its leading slash, equals the start page.
 */
#include "served_table.h"

#include <algorithm>

#include "app_identity.h"

namespace quibly::shell {

const ServedFile* find_served_file(std::span<const ServedFile> table, std::string_view path) {
  const bool root = path.empty() || path == "/";
  const auto found = std::ranges::find_if(table, [&](const ServedFile& file) {
    return root ? file.path.substr(1) == kStartPage : file.path == path;
  });
  return found == table.end() ? nullptr : &*found;
}

}  // namespace quibly::shell
