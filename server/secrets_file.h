#pragma once

#include <filesystem>
#include <string>

namespace quibly {

struct ServerSecrets {
  std::string token_secret;  // signs access tokens
};

// The secrets in <data dir>/secrets.json, readable by the owner only. Made with fresh random
// values on first start; kept ever after, so that tokens stay valid across restarts.
ServerSecrets load_or_create_secrets(const std::filesystem::path& data_dir);

}  // namespace quibly
