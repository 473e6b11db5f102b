/*
 * Serves the Mac disk image as a download when the configured path names a regular file. Otherwise
 * it answers 404 with a fixed HTML page. Any method but GET gets a JSON 405.
 */
#include "mac_download.h"

#include <system_error>

#include "api_error.h"

namespace quibly {
namespace {

constexpr const char* kNoPackagePage = R"html(<!doctype html>
<html lang="en">
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Quibly for Mac isn't here</title>
<body style="font-family: system-ui, sans-serif; max-width: 32em; margin: 4em auto; padding: 0 1em">
<h1>Quibly for Mac isn't here</h1>
<p>This server doesn't offer the Mac app for download. Your critter still works in the browser:
open the link you were sent.</p>
<p><a href="/">Back to Quibly</a></p>
</body>
</html>
)html";

}  // namespace

HttpResponse serve_mac_download(const std::filesystem::path& package, const HttpRequest& request) {
  if (request.method != "GET") {
    return json_response(405, {{"message", "Only GET is supported here"}});
  }
  std::error_code error;
  // The error_code overload turns a missing or unreadable path into plain false instead of
  // throwing.
  if (package.empty() || !std::filesystem::is_regular_file(package, error)) {
    return {404,
            {{"Content-Type", "text/html; charset=utf-8"}, {"Cache-Control", "no-cache"}},
            kNoPackagePage};
  }
  HttpResponse response{200,
                        {{"Content-Type", "application/x-apple-diskimage"},
                         {"Content-Disposition", "attachment; filename=\"Quibly.dmg\""},
                         {"Cache-Control", "no-cache"}},
                        {}};
  // The body stays empty; the response carries the file's path rather than its bytes.
  response.file = package;
  return response;
}

}  // namespace quibly
