#pragma once

#include <span>
#include <string_view>

namespace quibly::shell {

// One file of the pages, built into the program.
struct ServedFile {
  std::string_view path;  // absolute, such as "/assets/critters"
  std::string_view content_type;
  std::span<const unsigned char> bytes;
};

// The table generated from the web folder at build time.
std::span<const ServedFile> served_files();

// The file served for a request path; the origin's root serves the start page. Nothing for a
// path outside the table.
const ServedFile* find_served_file(std::span<const ServedFile> table, std::string_view path);

}  // namespace quibly::shell
