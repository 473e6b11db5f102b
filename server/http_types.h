#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quibly {

// A request as the handlers see it, apart from the socket library.
struct HttpRequest {
  std::string method;
  std::string path;   // the target before "?", still percent-encoded
  std::string query;  // the target after "?", still percent-encoded
  std::unordered_map<std::string, std::string> headers;  // names in lower case
  std::string body;
  std::string peer_address;

  std::string header(const std::string& lower_case_name) const {
    const auto found = headers.find(lower_case_name);
    return found == headers.end() ? std::string() : found->second;
  }
};

struct HttpResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::filesystem::path file = {};  // when set, the body is this file's content, read as it is sent
};

}  // namespace quibly
