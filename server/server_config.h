#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "relay_hub.h"

namespace quibly {

// The public key the pages carry in the local setup; a deployment sets its own.
inline constexpr std::string_view kDefaultPublishableKey =
    "sb_publishable_quibly-local-development-key000";

struct ServerConfig {
  std::string host = "127.0.0.1";
  unsigned short port = 8787;
  std::filesystem::path data_dir;
  std::filesystem::path web_dir;
  std::string publishable_key = std::string(kDefaultPublishableKey);
  std::size_t threads = 2;
  std::size_t signups_per_hour = 30;
  std::string site_url;  // the site's public address, ending in "/"; empty: http://host:port/
  std::filesystem::path mac_package;  // the disk image offered at /download/Quibly.dmg; empty: none
  RelayLimits relay;
  std::chrono::seconds relay_keepalive{45};
};

// Reads an environment variable; nothing when it is unset.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

struct HelpRequested {};

// Settings from the command line (--port N, --data DIR, ...), then from the environment
// (QUIBLY_PORT, QUIBLY_DATA, ...), then the defaults. The error text for a bad setting.
std::variant<ServerConfig, HelpRequested, std::string> parse_server_config(
    std::span<const std::string_view> arguments, const EnvironmentLookup& environment,
    const std::filesystem::path& default_web_dir);

std::string server_usage();

}  // namespace quibly
