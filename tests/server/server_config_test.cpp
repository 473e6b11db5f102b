/*
 * Tests parse_server_config, which merges command-line arguments with environment variables into a
 * ServerConfig, or returns HelpRequested or an error message. The parse helper answers variable
 * lookups from a map and passes /repo/web as the default web folder.
 */
#include "server_config.h"

#include <gtest/gtest.h>

#include <map>

namespace quibly {
namespace {

using Environment = std::map<std::string, std::string>;

std::variant<ServerConfig, HelpRequested, std::string> parse(std::vector<std::string_view> args,
                                                             const Environment& environment = {}) {
  return parse_server_config(
      args,
      [&](const char* name) -> std::optional<std::string> {
        const auto found = environment.find(name);
        return found == environment.end() ? std::nullopt : std::optional(found->second);
      },
      "/repo/web");
}

// Returns a default ServerConfig when parsing fails, after recording the failure, so the field
// checks still run.
ServerConfig config(std::vector<std::string_view> args, const Environment& environment = {}) {
  auto result = parse(std::move(args), environment);
  EXPECT_TRUE(std::holds_alternative<ServerConfig>(result));
  return std::holds_alternative<ServerConfig>(result) ? std::get<ServerConfig>(result)
                                                      : ServerConfig{};
}

TEST(ServerConfig, DefaultsSuitTheLocalSetup) {
  // With only HOME set, the data folder is .local/share/quibly-server under it. XDG_DATA_HOME,
  // when set, replaces that base.
  const ServerConfig c = config({}, {{"HOME", "/home/ann"}});
  EXPECT_EQ(c.host, "127.0.0.1");
  EXPECT_EQ(c.port, 8787);
  EXPECT_EQ(c.data_dir, "/home/ann/.local/share/quibly-server");
  EXPECT_EQ(c.web_dir, "/repo/web");
  EXPECT_EQ(c.publishable_key, kDefaultPublishableKey);
  EXPECT_EQ(c.publishable_key.size(), 46u);
  EXPECT_EQ(config({}, {{"XDG_DATA_HOME", "/xdg"}}).data_dir, "/xdg/quibly-server");
}

TEST(ServerConfig, CommandLineWinsOverEnvironment) {
  const Environment environment{{"QUIBLY_PORT", "9000"},
                                {"QUIBLY_DATA", "/env/data"},
                                {"QUIBLY_PUBLISHABLE_KEY", "sb_publishable_env"}};
  // Flags come as --name value or as --name=value. --port beats QUIBLY_PORT, while QUIBLY_DATA and
  // the key still apply because no flag overrides them.
  const ServerConfig c = config({"--port", "9100", "--web=/site", "--threads", "4"}, environment);
  EXPECT_EQ(c.port, 9100);
  EXPECT_EQ(c.data_dir, "/env/data");
  EXPECT_EQ(c.web_dir, "/site");
  EXPECT_EQ(c.threads, 4u);
  EXPECT_EQ(c.publishable_key, "sb_publishable_env");
}

TEST(ServerConfig, RefusesBadSettings) {
  const struct {
    std::vector<std::string_view> args;
    Environment environment;
  } cases[] = {
      {{"--port", "70000"}, {}},     {{"--port", "80x"}, {}},           {{"--port"}, {}},
      {{"--colour", "red"}, {}},     {{"--threads", "0"}, {}},          {{"--data", ""}, {}},
      {{}, {{"QUIBLY_PORT", "-1"}}}, {{"--signups-per-hour", "0"}, {}},
  };
  // Each case must give an error message: port 70000, a port with letters, a flag without its
  // value, an unknown flag, zero threads or sign-ups per hour, an empty data folder, and a
  // negative port from the environment.
  for (const auto& c : cases) {
    EXPECT_TRUE(std::holds_alternative<std::string>(parse(c.args, c.environment)))
        << (c.args.empty() ? "environment" : c.args[0]);
  }
  EXPECT_TRUE(std::holds_alternative<HelpRequested>(parse({"--help"})));
}

}  // namespace
}  // namespace quibly
