/*
 * Maps request paths onto files under a root folder and answers GET requests with their bytes.
 * web_relative_path percent-decodes the path and checks every segment with is_plain_segment. serve
 * then requires a known content type and the GET method, reads the whole file and turns each other
 * failure into a JSON 404.
 */
#include "static_files.h"

#include <fstream>
#include <sstream>

#include "api_error.h"
#include "rest_query.h"
#include "web_content_type.h"

namespace quibly {
namespace {

bool is_plain_segment(std::string_view segment) {
  // A leading dot rejects "..", "." and hidden names. An empty segment rejects "a//b" and a
  // trailing slash such as "a/".
  if (segment.empty() || segment.front() == '.') return false;
  for (char c : segment) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '-' || c == '_';
    if (!plain) return false;
  }
  return true;
}

HttpResponse not_found() {
  return json_response(404, {{"message", "Not found"}});
}

}  // namespace

std::optional<std::string> web_relative_path(const std::string& request_path) {
  const auto decoded = url_decode(request_path);
  if (!decoded || decoded->empty() || decoded->front() != '/') return std::nullopt;
  std::string relative = decoded->substr(1);
  if (relative.empty()) return std::string("index.html");
  std::string_view rest = relative;
  while (true) {
    const auto slash = rest.find('/');
    // On the last segment, slash is npos and substr takes the rest of the string.
    if (!is_plain_segment(rest.substr(0, slash))) return std::nullopt;
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return relative;
}

StaticFiles::StaticFiles(std::filesystem::path root) : root_(std::move(root)) {}

HttpResponse StaticFiles::serve(const HttpRequest& request) const {
  const auto relative = web_relative_path(request.path);
  if (!relative) return not_found();
  const auto content_type = web_content_type(*relative);
  // The type is checked before the method, so a POST to "/x.exe" gets 404, not 405.
  if (!content_type) return not_found();
  if (request.method != "GET") {
    return json_response(405, {{"message", "Only GET is supported for files"}});
  }
  const std::filesystem::path file = root_ / *relative;
  std::error_code error;
  // The error_code overload reports failure without throwing, and a directory also gives 404.
  if (!std::filesystem::is_regular_file(file, error)) return not_found();
  std::ifstream in(file, std::ios::binary);
  std::ostringstream body;
  body << in.rdbuf();
  // A file that could not be opened or read gives 404 rather than a partial body.
  if (!in) return not_found();
  return {200,
          {{"Content-Type", std::string(*content_type)}, {"Cache-Control", "no-cache"}},
          body.str()};
}

}  // namespace quibly
