/*
 * Feeds JSON messages to PageBridge::handle with a window label and the asking page's address,
 * then checks the BridgeAnswer: either ok with a value, or an error text. The ops seen granted
 * here are window.hide, app.command named quit and the tray ops, all for the main window on the
 * app's own origin. Each refusal here leaves the platform untouched. Tray tests create the tray
 * first so the main icon exists, and decode_base64 is checked on its own.
 */
#include "page_bridge.h"

#include <gtest/gtest.h>

#include "base64.h"
#include "fake_platform.h"

namespace quibly::shell {
namespace {

using testing::FakePlatform;

constexpr std::string_view kHome = "quibly-app://localhost/home.html#abc";

struct Case {
  const char* name;
  std::string_view address;
  std::string_view message;
  // Matched as a substring of the answer's error, so a short fragment such as needs is enough.
  const char* error;  // expected error text fragment, or nullptr for success
};

// Requests that must change nothing: the window stays shown, where it was, and the app runs.
const Case kRefused[] = {
    {"show", kHome, R"({"op":"window.show"})", "window.show is not allowed in window main"},
    {"focus", kHome, R"({"op":"window.set_focus"})", "not allowed"},
    {"move", kHome, R"({"op":"window.set_position","x":1,"y":2})", "not allowed"},
    {"resize", kHome, R"({"op":"window.set_size","width":9,"height":9})", "not allowed"},
    {"close", kHome, R"({"op":"window.close"})", "not allowed"},
    {"unknown op", kHome, R"({"op":"shell.execute","cmd":"rm"})", "not allowed"},
    {"open_link command", kHome, R"({"op":"app.command","name":"open_link"})",
     "unrecognised command open_link"},
    {"command without name", kHome, R"({"op":"app.command"})", "needs the command's name"},
    {"command name not text", kHome, R"({"op":"app.command","name":["quit"]})", "needs"},
    {"not json", kHome, R"({"op":)", "not valid JSON"},
    {"half an emoji", kHome, R"({"op":"tray.set_title","id":"main","title":" \ud83d"})",
     "not valid Unicode"},
    {"not an object", kHome, R"(["window.hide"])", "a bridge message is an object"},
    {"op not text", kHome, R"({"op":7})", "a bridge message is an object"},
    {"foreign page", "https://example.com/home.html", R"({"op":"app.command","name":"quit"})",
     "only the app's own pages"},
    {"look-alike host", "quibly-app://localhost.example.com/", R"({"op":"window.hide"})",
     "only the app's own pages"},
    {"user info trick", "quibly-app://localhost@example.com/", R"({"op":"window.hide"})",
     "only the app's own pages"},
    {"no address yet", "", R"({"op":"window.hide"})", "only the app's own pages"},
};

// Each case gets a fresh platform with a visible window. An empty step list, a still visible
// window and no exit code thus prove the refusal changed nothing. The cases cover forbidden ops,
// broken JSON, a lone surrogate, wrong types, and addresses that only look like the app's origin
// or are empty.
TEST(PageBridge, RefusesWhatTheWindowMayNotDoAndChangesNothing) {
  for (const auto& c : kRefused) {
    SCOPED_TRACE(c.name);
    FakePlatform platform;
    platform.main_window->visible = true;
    App app(platform);
    PageBridge bridge(app, platform);
    const auto answer = bridge.handle("main", c.address, c.message);
    EXPECT_FALSE(answer.ok);
    EXPECT_NE(answer.error.find(c.error), std::string::npos) << answer.error;
    EXPECT_TRUE(platform.main_window->steps.empty());
    EXPECT_TRUE(platform.main_window->visible);
    EXPECT_FALSE(platform.exit_code);
  }
}

TEST(PageBridge, HidesTheAskingWindow) {
  FakePlatform platform;
  platform.main_window->visible = true;
  App app(platform);
  PageBridge bridge(app, platform);
  // A page address with no path still counts as the app's own, and a granted hide answers a null
  // value.
  const auto answer = bridge.handle("main", "quibly-app://localhost/", R"({"op":"window.hide"})");
  EXPECT_TRUE(answer.ok) << answer.error;
  EXPECT_TRUE(answer.value.is_null());
  EXPECT_FALSE(platform.main_window->visible);
}

TEST(PageBridge, HideReportsAMissingOrFailingWindow) {
  FakePlatform missing;
  missing.main_window.reset();
  FakePlatform failing;
  failing.main_window->failing = {"hide"};
  // Both platforms are built before the loop so each App and bridge borrows one that outlives it;
  // in either case the answer is not ok.
  for (FakePlatform* platform : {&missing, &failing}) {
    App app(*platform);
    const auto answer = PageBridge(app, *platform).handle("main", kHome, R"({"op":"window.hide"})");
    EXPECT_FALSE(answer.ok);
  }
}

TEST(PageBridge, QuitCommandExitsWithZero) {
  FakePlatform platform;
  App app(platform);
  const auto answer =
      PageBridge(app, platform).handle("main", kHome, R"({"op":"app.command","name":"quit"})");
  EXPECT_TRUE(answer.ok) << answer.error;
  EXPECT_EQ(platform.exit_code, 0);
}

TEST(PageBridge, OtherWindowsAreGrantedNothing) {
  FakePlatform platform;
  App app(platform);
  // The same quit message that succeeds from main is refused from another label, and no exit is
  // recorded.
  const auto answer =
      PageBridge(app, platform).handle("other", kHome, R"({"op":"app.command","name":"quit"})");
  EXPECT_FALSE(answer.ok);
  EXPECT_FALSE(platform.exit_code);
}

}  // namespace
}  // namespace quibly::shell

namespace quibly::shell {
namespace {

struct TrayBridgeTest : ::testing::Test {
  FakePlatform platform;
  App app{platform};
  PageBridge bridge{app, platform};

  // create_tray answers no error on success, so ASSERT_FALSE stops the test if the main icon could
  // not be made; it also adds a tray entry to the platform's calls.
  void SetUp() override { ASSERT_FALSE(platform.create_tray()); }
  // Serialises the message so every tray test goes through the same JSON parsing as a real page,
  // always as window main on the home page.
  BridgeAnswer ask(const nlohmann::json& message) {
    return bridge.handle("main", kHome, message.dump());
  }
};

TEST_F(TrayBridgeTest, FindsTheIconByItsId) {
  // tray.find answers the id itself when the icon exists, and for an unknown id answers ok with a
  // null value rather than an error.
  EXPECT_EQ(ask({{"op", "tray.find"}, {"id", "main"}}).value, "main");
  const auto other = ask({{"op", "tray.find"}, {"id", "other"}});
  EXPECT_TRUE(other.ok);
  EXPECT_TRUE(other.value.is_null());
}

TEST_F(TrayBridgeTest, SetsPictureTitleAndTooltip) {
  // The test expects this base64 text to arrive in the icon as exactly those four bytes.
  EXPECT_TRUE(ask({{"op", "tray.set_picture"}, {"id", "main"}, {"png", "iVBORw=="}}).ok);
  EXPECT_EQ(platform.tray->picture, (std::vector<unsigned char>{0x89, 'P', 'N', 'G'}));
  EXPECT_TRUE(ask({{"op", "tray.set_title"}, {"id", "main"}, {"title", " hungry"}}).ok);
  EXPECT_EQ(platform.tray->title, " hungry");
  EXPECT_TRUE(ask({{"op", "tray.set_tooltip"}, {"id", "main"}, {"tooltip", "Mochi is grumpy"}}).ok);
  EXPECT_EQ(platform.tray->tooltip, "Mochi is grumpy");
}

TEST_F(TrayBridgeTest, RefusesBadArgumentsAndChangesNothing) {
  const struct {
    nlohmann::json message;
    const char* error;
  } cases[] = {
      {{{"op", "tray.set_picture"}, {"id", "main"}}, "needs the icon's id and the picture"},
      {{{"op", "tray.set_picture"}, {"id", "main"}, {"png", 7}}, "needs"},
      {{{"op", "tray.set_picture"}, {"id", "main"}, {"png", "not base64!"}}, "not base64"},
      {{{"op", "tray.set_picture"}, {"id", "main"}, {"png", std::string((1 << 20) + 4, 'A')}},
       "too large"},
      {{{"op", "tray.set_picture"}, {"id", "other"}, {"png", "iVBORw=="}}, "no menu-bar icon"},
      {{{"op", "tray.set_title"}, {"id", "main"}, {"title", nullptr}}, "needs"},
      {{{"op", "tray.set_title"}, {"id", "main"}, {"title", std::string(1025, 'x')}}, "too long"},
      {{{"op", "tray.set_tooltip"}, {"id", 1}, {"tooltip", "x"}}, "needs"},
      {{{"op", "tray.set_tooltip"}, {"id", "other"}, {"tooltip", "x"}}, "no menu-bar icon"},
      {{{"op", "tray.find"}}, "needs the icon's id"},
  };
  // The cases reject missing or mistyped fields, bad base64, a base64 text of 2^20 + 4 characters,
  // a 1025-character title, and unknown icon ids. All fields stay empty afterwards, so no refusal
  // wrote any part of its change.
  for (const auto& c : cases) {
    const auto answer = ask(c.message);
    EXPECT_FALSE(answer.ok) << c.message.dump().substr(0, 80);
    EXPECT_NE(answer.error.find(c.error), std::string::npos) << answer.error;
  }
  EXPECT_TRUE(platform.tray->picture.empty());
  EXPECT_TRUE(platform.tray->title.empty());
  EXPECT_TRUE(platform.tray->tooltip.empty());
}

// Padding is optional but, when present, must complete the last group: TQ= fails while TQ and TQ==
// both decode. A single leftover character, the URL-safe - and _, a trailing newline and =
// anywhere but the end all give nullopt.
TEST(DecodeBase64, StandardAlphabetWithOrWithoutPadding) {
  const struct {
    const char* text;
    std::optional<std::string> bytes;
  } cases[] = {
      {"", ""},
      {"TWFu", "Man"},
      {"TWE=", "Ma"},
      {"TWE", "Ma"},
      {"TQ==", "M"},
      {"TQ", "M"},
      {"+/+/", "\xfb\xff\xbf"},
      {"T", std::nullopt},
      {"TQ=", std::nullopt},
      {"TW-u", std::nullopt},
      {"TW_u", std::nullopt},
      {"TWFu\n", std::nullopt},
      {"=TWF", std::nullopt},
      {"TW=u", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto bytes = decode_base64(c.text);
    ASSERT_EQ(bytes.has_value(), c.bytes.has_value()) << c.text;
    if (bytes) {
      EXPECT_EQ(std::string(bytes->begin(), bytes->end()), *c.bytes) << c.text;
    }
  }
}

}  // namespace
}  // namespace quibly::shell
