/*
 * Turns command-line arguments and environment variables into a ServerConfig, driven by the
 * kSettings table. That table decides which flags are accepted, which environment variable backs
 * each flag, and what the usage text says. parse_server_config first collects flag values from the
 * arguments, either as --flag=value or as --flag value. It then sets the default data and web
 * folders and walks kSettings in table order. For each setting it takes the command-line value
 * before the environment value and passes it to apply, which checks it and stores it. The first
 * bad value ends parsing with its error text, and settings with no value keep the ServerConfig
 * defaults.
 */
#include "server_config.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <map>

namespace quibly {
namespace {

// One configurable setting: its command-line flag, the environment variable that backs it, and its
// line of usage help.
struct Setting {
  std::string_view flag;
  const char* environment;
  std::string_view help;
};

// Values are applied and listed in usage in this order. When several settings are bad, the error
// reported is for the first bad one in this table, not the first one on the command line.
constexpr std::array kSettings{
    Setting{"--host", "QUIBLY_HOST", "address to listen on (default 127.0.0.1)"},
    Setting{"--port", "QUIBLY_PORT", "port to listen on (default 8787)"},
    Setting{"--data", "QUIBLY_DATA",
            "data folder (default $XDG_DATA_HOME/quibly-server or ~/.local/share/quibly-server)"},
    Setting{"--web", "QUIBLY_WEB", "folder of the pages to serve (default: the repository's web/)"},
    Setting{"--publishable-key", "QUIBLY_PUBLISHABLE_KEY",
            "the public API key clients must send (default: the local development key)"},
    Setting{"--threads", "QUIBLY_THREADS", "network threads (default 2)"},
    Setting{"--signups-per-hour", "QUIBLY_SIGNUPS_PER_HOUR",
            "anonymous sign-ups allowed per client address per hour (default 30)"},
    Setting{"--site-url", "QUIBLY_SITE_URL",
            "the site's public address, for link previews (default http://HOST:PORT/)"},
    Setting{"--mac-package", "QUIBLY_MAC_PACKAGE",
            "the menu-bar app's disk image, offered at /download/Quibly.dmg (default: none)"},
    Setting{"--relay-cache-seconds", "QUIBLY_RELAY_CACHE_SECONDS",
            "how long the relay keeps a message (default 43200, 12 hours)"},
    Setting{"--relay-keepalive-seconds", "QUIBLY_RELAY_KEEPALIVE_SECONDS",
            "quiet time before a relay stream gets a keepalive event (default 45)"},
    Setting{"--relay-subscriptions-per-client", "QUIBLY_RELAY_SUBSCRIPTIONS_PER_CLIENT",
            "open relay streams allowed per client address (default 30)"},
    Setting{"--relay-messages-per-topic", "QUIBLY_RELAY_MESSAGES_PER_TOPIC",
            "messages a relay topic may hold (default 1000)"},
};

// Accepts only text that is entirely a base-10 number within [lowest, highest]. For example, "12x"
// fails because from_chars stops before the end, "-1" fails for an unsigned type, and "70000" with
// a highest of 65535 parses but is refused by the range check.
template <typename Number>
std::optional<Number> parse_number(std::string_view text, Number lowest, Number highest) {
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value < lowest ||
      value > highest) {
    return std::nullopt;
  }
  return value;
}

// A non-empty XDG_DATA_HOME wins; for example, "/srv" becomes "/srv/quibly-server". Otherwise the
// folder is HOME/.local/share/quibly-server. With HOME unset it is ./.local/share/quibly-server,
// relative to the working directory.
std::filesystem::path default_data_dir(const EnvironmentLookup& environment) {
  if (auto data_home = environment("XDG_DATA_HOME"); data_home && !data_home->empty()) {
    return std::filesystem::path(*data_home) / "quibly-server";
  }
  const auto home = environment("HOME");
  return std::filesystem::path(home.value_or(".")) / ".local/share/quibly-server";
}

// Checks one value for one flag and stores it in the config. Returns the error text when the value
// is refused, and nothing when it was stored.
std::optional<std::string> apply(ServerConfig& config, std::string_view flag,
                                 const std::string& value) {
  if (flag == "--host") {
    if (value.empty()) return "--host needs an address";
    config.host = value;
  } else if (flag == "--port") {
    // Port 0 is accepted; the range is 0 to 65535 inclusive.
    const auto port = parse_number<unsigned>(value, 0, 65535);
    if (!port) return "--port needs a number from 0 to 65535";
    config.port = static_cast<unsigned short>(*port);
  } else if (flag == "--data") {
    if (value.empty()) return "--data needs a folder";
    config.data_dir = value;
  } else if (flag == "--web") {
    if (value.empty()) return "--web needs a folder";
    config.web_dir = value;
  } else if (flag == "--publishable-key") {
    if (value.empty()) return "--publishable-key needs a key";
    config.publishable_key = value;
  } else if (flag == "--threads") {
    const auto threads = parse_number<std::size_t>(value, 1, 64);
    if (!threads) return "--threads needs a number from 1 to 64";
    config.threads = *threads;
  } else if (flag == "--signups-per-hour") {
    const auto limit = parse_number<std::size_t>(value, 1, 10'000'000);
    if (!limit) return "--signups-per-hour needs a number from 1 to 10000000";
    config.signups_per_hour = *limit;
  } else if (flag == "--site-url") {
    if (!value.starts_with("http://") && !value.starts_with("https://")) {
      return "--site-url needs an http:// or https:// address";
    }
    // An address without a trailing slash gets one added, so that pages can build links by
    // appending paths such as "preview/<id>".
    config.site_url = value.ends_with('/') ? value : value + "/";
  } else if (flag == "--mac-package") {
    if (value.empty()) return "--mac-package needs a file";
    config.mac_package = value;
  } else if (flag.starts_with("--relay-")) {
    const auto number = parse_number<std::size_t>(value, 1, 10'000'000);
    if (!number) return std::string(flag) + " needs a number from 1 to 10000000";
    if (flag == "--relay-cache-seconds")
      config.relay.cache_seconds = static_cast<std::int64_t>(*number);
    if (flag == "--relay-keepalive-seconds") config.relay_keepalive = std::chrono::seconds(*number);
    if (flag == "--relay-subscriptions-per-client")
      config.relay.max_subscriptions_per_client = *number;
    if (flag == "--relay-messages-per-topic") config.relay.max_messages_per_topic = *number;
  }
  return std::nullopt;
}

}  // namespace

std::variant<ServerConfig, HelpRequested, std::string> parse_server_config(
    std::span<const std::string_view> arguments, const EnvironmentLookup& environment,
    const std::filesystem::path& default_web_dir) {
  // Keyed by flag text. The kSettings flags used for lookup below match by content, and a flag
  // given twice keeps its last value.
  std::map<std::string_view, std::string> given;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    // Help is returned as soon as it is seen. An unknown option or a missing value earlier in the
    // list returns its error first.
    if (argument == "--help" || argument == "-h") return HelpRequested{};
    const auto equals = argument.find('=');
    const std::string_view flag = argument.substr(0, equals);
    // The flag is the text before '='. With no '=', substr(0, npos) takes the whole argument.
    const bool known =
        std::ranges::any_of(kSettings, [&](const Setting& s) { return s.flag == flag; });
    if (!known) return "unknown option " + std::string(argument);
    if (equals != std::string_view::npos) {
      given[flag] = std::string(argument.substr(equals + 1));
    } else if (i + 1 < arguments.size()) {
      given[flag] = std::string(arguments[++i]);
    } else {
      return std::string(flag) + " needs a value";
    }
  }
  ServerConfig config;
  // The defaults are set before the loop so that apply can overwrite them.
  config.data_dir = default_data_dir(environment);
  config.web_dir = default_web_dir;
  for (const Setting& setting : kSettings) {
    std::optional<std::string> value;
    if (const auto found = given.find(setting.flag); found != given.end()) {
      value = found->second;
    } else {
      // The environment is consulted only for flags not given on the command line. Any value the
      // lookup returns, even an empty one, goes through the same checks.
      value = environment(setting.environment);
    }
    if (!value) continue;
    if (auto error = apply(config, setting.flag, *value)) return std::move(*error);
  }
  return config;
}

// Builds one line per setting in kSettings order, showing the flag, its environment variable and
// its help text.
std::string server_usage() {
  std::string text =
      "usage: quibly-server [options]\n"
      "Each option can also be set by the environment variable named after it.\n";
  for (const Setting& setting : kSettings) {
    text += "  " + std::string(setting.flag) + " (" + setting.environment +
            "): " + std::string(setting.help) + "\n";
  }
  return text;
}

}  // namespace quibly
