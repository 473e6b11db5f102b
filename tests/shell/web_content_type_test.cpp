/*
 * Checks web_content_type against a table of paths: known ones, matched by full name with their
 * folder or by extension, must give the listed content type, and unknown ones must give an empty
 * result.
 */
#include "web_content_type.h"

#include <gtest/gtest.h>

namespace quibly {
namespace {

TEST(WebContentType, ByNameThenByExtension) {
  const struct {
    const char* path;
    const char* type;  // nullptr: unknown
  } cases[] = {
      {"home.html", "text/html; charset=utf-8"},
      {"assets/critters", "text/javascript; charset=utf-8"},
      {"sw", "text/javascript; charset=utf-8"},
      {"assets/style", "text/css; charset=utf-8"},
      {"assets/landing", "text/css; charset=utf-8"},
      {"manifest.webmanifest", "application/manifest+json"},
      {"assets/icon-192.png", "image/png"},
      {"assets/logo.svg", "image/svg+xml"},
      {"assets/woff/instrument-sans-latin-400.woff2", "font/woff2"},
      {"assets/sw", nullptr},  // names count with their folder
      {"assets/critters.bak", nullptr},
      {".html", nullptr},  // a hidden file, not an extension
      {"README", nullptr},
  };
  for (const auto& c : cases) {
    const auto type = web_content_type(c.path);
    if (c.type == nullptr) {
      EXPECT_FALSE(type) << c.path;
    } else {
      // value_or turns a missing type into the text none, so an unexpected miss fails as a plain
      // mismatch that names the path.
      EXPECT_EQ(type.value_or("none"), c.type) << c.path;
    }
  }
}

}  // namespace
}  // namespace quibly
