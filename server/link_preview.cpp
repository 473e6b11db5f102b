/*
 * Reads critter share codes and prepares HTML pages for link previews. A code is bounded in
 * length, base64url-decoded, and parsed as a JSON object that needs a string id, with an optional
 * string name. add_link_preview inserts a base tag and a fixed set of Open Graph and Twitter meta
 * tags right after the page's head tag. It also removes the page's own tags of those names that
 * follow, so each preview tag appears once. All preview values pass through escape_html before
 * they are placed in an attribute.
 */
#include "link_preview.h"

#include <nlohmann/json.hpp>

#include <array>
#include <regex>

#include "crypto.h"
#include "validation.h"

namespace quibly {
namespace {

// The preview tags this site writes; the page's own tags of these names are dropped.
const std::regex& own_preview_tags() {
  // Matches a whole meta tag whose property or name is one of the listed preview names, plus the
  // whitespace after it, in any letter case.
  static const std::regex pattern(
      R"re(<meta\s+(property|name)="(og:title|og:url|og:image|og:image:width|og:image:height|)re"
      R"re(twitter:card|twitter:title|twitter:image)"[^>]*>\s*)re",
      std::regex::icase);
  return pattern;
}

std::string meta(std::string_view attribute, std::string_view name, std::string_view content) {
  return "<meta " + std::string(attribute) + "=\"" + std::string(name) + "\" content=\"" +
         escape_html(content) + "\">\n";
}

}  // namespace

std::optional<CritterSummary> read_critter_code(std::string_view code) {
  // The length bound is applied before decoding, so an oversized code is never decoded or parsed.
  if (code.empty() || code.size() > kMaxCritterCodeLength) return std::nullopt;
  const auto decoded = crypto::base64url_decode(code);
  if (!decoded) return std::nullopt;
  const auto payload = nlohmann::json::parse(*decoded, nullptr, false);
  if (!payload.is_object()) return std::nullopt;
  const auto id = payload.find("id");
  if (id == payload.end() || !id->is_string()) return std::nullopt;
  const auto name = payload.find("n");
  // A missing or non-string name gives an empty name rather than a refusal.
  return CritterSummary{id->get<std::string>(), name != payload.end() && name->is_string()
                                                    ? name->get<std::string>()
                                                    : std::string()};
}

// Escapes both quote kinds as well as &, < and >, so the result is safe inside either kind of
// quoted attribute.
std::string escape_html(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string add_link_preview(std::string_view html, const LinkPreview& preview) {
  // The tag must be "<head" followed by whitespace or ">", so "<header>" does not match.
  static const std::regex head_tag(R"(<head(\s[^>]*)?>)", std::regex::icase);
  std::match_results<std::string_view::const_iterator> head;
  // A page without a head tag is returned as it is, with no preview.
  if (!std::regex_search(html.begin(), html.end(), head, head_tag)) return std::string(html);
  const auto insert_at = static_cast<std::size_t>(head.position(0) + head.length(0));
  std::string tags = "\n<base href=\"/\">\n";
  tags += meta("property", "og:title", preview.title);
  tags += meta("property", "og:url", preview.page_url);
  tags += meta("property", "og:image", preview.image_url);
  // The image size is always declared as 1200 by 630, whatever image_url points to.
  tags += meta("property", "og:image:width", "1200");
  tags += meta("property", "og:image:height", "630");
  tags += meta("name", "twitter:card", "summary_large_image");
  tags += meta("name", "twitter:title", preview.title);
  tags += meta("name", "twitter:image", preview.image_url);
  // Only the text after the head tag is scrubbed, so the tags inserted here survive.
  const std::string rest =
      std::regex_replace(std::string(html.substr(insert_at)), own_preview_tags(), "");
  return std::string(html.substr(0, insert_at)) + tags + rest;
}

}  // namespace quibly
