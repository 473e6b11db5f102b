#pragma once

#include <optional>
#include <string>
#include <string_view>

// What a critter link shows before its page opens: the critter's name and picture, written
// into the page's head for link previews.
namespace quibly {

// What a critter code tells the site: its id and name, both as the payload gives them.
struct CritterSummary {
  std::string id;
  std::string name;
};

// The id and name of a critter code (base64url of a JSON object with a text "id"); nothing
// when it is not one. A missing or non-text name is empty.
std::optional<CritterSummary> read_critter_code(std::string_view code);

// "&", "<", ">", '"' and "'" as character references.
std::string escape_html(std::string_view text);

struct LinkPreview {
  std::string title;      // plain text; escaped here
  std::string image_url;  // absolute
  std::string page_url;   // absolute
};

// The page with a <base href="/"> (so that its relative addresses reach the site root from any
// path) and the preview's tags at the top of its head, in place of the page's own preview tags
// of the same names. A page without a <head> is given unchanged.
std::string add_link_preview(std::string_view html, const LinkPreview& preview);

}  // namespace quibly
