/*
 * Builds a critter's web app manifest as ordered JSON, which keeps keys in the order they are
 * inserted. The id and start_url are "/r/<code>" for the "me" page and "/c/<code>" otherwise. The
 * title falls back to "Quibly" when the critter has no name.
 */
#include "site_manifest.h"

namespace quibly {
namespace {

constexpr const char* kBackground = "#F0EEE9";

// Adds "purpose" only when one is passed.
nlohmann::ordered_json icon(const std::string& src, const char* sizes,
                            const char* purpose = nullptr) {
  nlohmann::ordered_json entry{{"src", src}, {"sizes", sizes}, {"type", "image/png"}};
  if (purpose) entry["purpose"] = purpose;
  return entry;
}

}  // namespace

nlohmann::ordered_json critter_manifest(const std::string& page, const std::string& code,
                                        const std::string& name, const std::string& icon_url) {
  // Any page other than "me" is treated as the home page.
  const bool remote = page == "me";
  const std::string title = name.empty() ? std::string("Quibly") : name;
  nlohmann::ordered_json icons = nlohmann::ordered_json::array();
  // The critter's own icon comes first when present. The built-in 512 icon is listed twice, the
  // second time marked maskable.
  if (!icon_url.empty()) icons.push_back(icon(icon_url, "512x512"));
  icons.push_back(icon("/assets/icon-192.png", "192x192"));
  icons.push_back(icon("/assets/icon-512.png", "512x512"));
  icons.push_back(icon("/assets/icon-512.png", "512x512", "maskable"));
  return {{"id", (remote ? "/r/" : "/c/") + code},
          {"name", remote ? title + " remote" : title},
          {"short_name", title},
          {"description", "A plush critter that shows how your person is feeling."},
          {"start_url", (remote ? "/r/" : "/c/") + code},
          {"scope", "/"},
          {"display", "standalone"},
          {"background_color", kBackground},
          {"theme_color", kBackground},
          {"icons", std::move(icons)}};
}

}  // namespace quibly
