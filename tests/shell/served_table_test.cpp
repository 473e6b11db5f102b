/*
 * Checks the file table compiled into the app against the web folder on disk. It also checks how
 * find_served_file maps request paths to entries and content types.
 */
#include "served_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace quibly::shell {
namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  // Reads in binary so the bytes compare exactly on any platform.
  return {std::istreambuf_iterator<char>(in), {}};
}

std::string bytes_of(const ServedFile& file) {
  return {reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size()};
}

// The table built into the app holds every file of the web folder, byte for byte.
TEST(ServedTable, HoldsEveryWebFileExactly) {
  // QUIBLY_WEB_DIR comes from the build. Every regular, non-hidden file must have an entry with
  // the same bytes, and the final count check rules out entries with no file on disk.
  const fs::path web = QUIBLY_WEB_DIR;
  std::size_t on_disk = 0;
  for (const auto& entry : fs::recursive_directory_iterator(web)) {
    const auto relative = entry.path().lexically_relative(web).generic_string();
    // A leading dot catches hidden names at the top level, while /. catches hidden names or
    // folders deeper down.
    if (!entry.is_regular_file() || relative.starts_with('.') ||
        relative.find("/.") != relative.npos) {
      continue;  // hidden files stay out of the table
    }
    ++on_disk;
    const std::string path = "/" + relative;
    const ServedFile* file = find_served_file(served_files(), path);
    ASSERT_NE(file, nullptr) << path;
    EXPECT_EQ(bytes_of(*file), contents(entry.path())) << path;
  }
  EXPECT_EQ(served_files().size(), on_disk);
}

TEST(ServedTable, ServesPagesScriptsAndStylesWithTheirTypes) {
  const struct {
    const char* path;
    const char* type;
  } cases[] = {
      {"/home.html", "text/html; charset=utf-8"},
      {"/assets/supabase", "text/javascript; charset=utf-8"},
      {"/assets/fonts", "text/css; charset=utf-8"},
  };
  for (const auto& c : cases) {
    const ServedFile* file = find_served_file(served_files(), c.path);
    ASSERT_NE(file, nullptr) << c.path;
    EXPECT_EQ(file->content_type, c.type);
  }
}

TEST(ServedTable, RootServesTheStartPageAndOtherPathsMustMatchExactly) {
  const auto table = served_files();
  // Only the root and the empty path fall back to home.html. Lookup does no normalising, so a
  // different case, a trailing slash, a missing leading slash, a folder name or a .. segment all
  // miss.
  ASSERT_NE(find_served_file(table, "/"), nullptr);
  EXPECT_EQ(find_served_file(table, "/")->path, "/home.html");
  EXPECT_EQ(find_served_file(table, "")->path, "/home.html");
  for (const char* path : {"/home.htm", "/home.html/", "home.html", "/assets", "/assets/",
                           "/../home.html", "/HOME.HTML", "/nope"}) {
    EXPECT_EQ(find_served_file(table, path), nullptr) << path;
  }
}

}  // namespace
}  // namespace quibly::shell
