/*
 * Checks how request paths map onto files of the web folder and which requests StaticFiles
 * answers. web_relative_path returns a path relative to the folder or nothing, and serve turns an
 * HttpRequest into an HttpResponse.
 */
#include "static_files.h"

#include <gtest/gtest.h>

#include <fstream>

#include "temp_folder.h"

namespace quibly {
namespace {

TEST(WebRelativePath, KeepsPlainPathsInsideTheFolder) {
  const struct {
    const char* request;
    std::optional<std::string> relative;
  } cases[] = {
      {"/", "index.html"},
      {"/home.html", "home.html"},
      {"/assets/critters", "assets/critters"},
      {"/assets/fonts/a-b_c.woff2", "assets/fonts/a-b_c.woff2"},
      {"/../secrets.json", std::nullopt},
      {"/assets/..%2f..%2fsecrets.json", std::nullopt},
      {"/%2e%2e/x", std::nullopt},
      {"/.git/config", std::nullopt},
      {"/assets//x", std::nullopt},
      {"/assets/", std::nullopt},
      {"/a%00b", std::nullopt},
      {"/a b", std::nullopt},
      {"home.html", std::nullopt},
      {"/%zz", std::nullopt},
  };
  // Only / maps to index.html. Dot segments even when percent-encoded, hidden names, empty
  // segments, a trailing slash, NUL, spaces, a missing leading slash and broken escapes all give
  // nothing.
  for (const auto& c : cases) EXPECT_EQ(web_relative_path(c.request), c.relative) << c.request;
}

TEST(StaticFiles, ServesKnownKindsOfFilesOnly) {
  TempFolder folder;
  // Each temporary stream is closed at the end of its statement, so the files are written before
  // StaticFiles reads them.
  std::ofstream(folder.path() / "home.html") << "<html></html>";
  std::ofstream(folder.path() / "notes.db") << "private";
  StaticFiles files(folder.path());
  const auto get = [&](std::string path, std::string method = "GET") {
    HttpRequest request;
    request.method = std::move(method);
    request.path = std::move(path);
    return files.serve(request);
  };
  const HttpResponse page = get("/home.html");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.body, "<html></html>");
  EXPECT_EQ(get("/notes.db").status, 404) << "not a kind of file the pages use";
  EXPECT_EQ(get("/missing.html").status, 404);
  // A known file requested with DELETE gets 405 instead of 404.
  EXPECT_EQ(get("/home.html", "DELETE").status, 405);
}

}  // namespace
}  // namespace quibly
