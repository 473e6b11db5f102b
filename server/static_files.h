#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "http_types.h"

namespace quibly {

// The pages, scripts, style sheets and pictures of a web folder, served as plain files.
class StaticFiles {
 public:
  explicit StaticFiles(std::filesystem::path root);

  HttpResponse serve(const HttpRequest& request) const;

 private:
  std::filesystem::path root_;
};

// The folder-relative path a request path names ("/" names "index.html"), or nothing when it
// could leave the folder or name a hidden file: every segment is plain letters, digits, ".",
// "-" or "_", and none begins with ".".
std::optional<std::string> web_relative_path(const std::string& request_path);

}  // namespace quibly
