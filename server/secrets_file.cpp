/*
 * Loads the token-signing secret from secrets.json in the data folder, creating the file first
 * when it is absent. A new file holds 32 random bytes encoded as base64url. Because creation is
 * exclusive, a file another process made in the meantime is kept and then read like any other.
 * Whatever is read must be a JSON object whose token_secret is a string of at least 32 characters,
 * or loading throws.
 */
#include "secrets_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "crypto.h"

namespace quibly {
namespace {

constexpr const char* kFileName = "secrets.json";

// Creates the file with mode 0600. EEXIST returns quietly and leaves the other writer's file for
// the caller to read.
void write_new_file(const std::filesystem::path& file, const std::string& text) {
  // O_EXCL: of two servers starting at once on an empty folder, only one writes the secrets.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (errno == EEXIST) return;
    throw std::runtime_error("cannot create " + file.string() + ": " + std::strerror(errno));
  }
  // A single write must take the whole text and fsync must succeed. A short write counts as
  // failure, and the file is then removed so no half-written secret stays behind.
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                       ::fsync(fd) == 0;
  ::close(fd);
  if (!written) {
    std::filesystem::remove(file);
    throw std::runtime_error("cannot write " + file.string());
  }
}

}  // namespace

ServerSecrets load_or_create_secrets(const std::filesystem::path& data_dir) {
  const auto file = data_dir / kFileName;
  if (!std::filesystem::exists(file)) {
    const nlohmann::json fresh = {
        {"token_secret", crypto::base64url_encode(crypto::random_bytes(32))}};
    write_new_file(file, fresh.dump(2) + "\n");
  }
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  // Parsing runs with exceptions off. Malformed text yields a discarded value, which is not an
  // object, so it ends up in the error below.
  const auto secrets = nlohmann::json::parse(text.str(), nullptr, false);
  if (!secrets.is_object() || !secrets.contains("token_secret") ||
      !secrets["token_secret"].is_string() ||
      secrets["token_secret"].get<std::string>().size() < 32) {
    throw std::runtime_error(file.string() + " holds no usable token_secret");
  }
  return {secrets["token_secret"].get<std::string>()};
}

}  // namespace quibly
