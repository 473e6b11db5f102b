/*
 * Serves the site's own pages: critter and remote links, home-screen manifests and the app
 * download. serve claims only the download path, /c/, /r/, /m/home/ and /m/me/; for any other path
 * it returns nothing so the router can try the next handler. Any method other than GET on a
 * claimed page path gets 405. Critter and remote links read their HTML from the web folder and get
 * a link preview built from the critter read from the code. Manifest paths are turned into JSON by
 * critter_manifest.
 */
#include "site.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "api_error.h"
#include "link_preview.h"
#include "mac_download.h"
#include "site_manifest.h"
#include "validation.h"

namespace quibly {
namespace {

// A code is 1 to kMaxCritterCodeLength characters, each a letter, digit, '-' or '_'. This also
// keeps '/' and '.' out of any code that is used later.
bool is_code_text(std::string_view text) {
  return !text.empty() && text.size() <= kMaxCritterCodeLength &&
         std::ranges::all_of(text, [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '-' || c == '_';
         });
}

// Reads the whole file as bytes. Returns nothing when it cannot be opened.
std::optional<std::string> read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream body;
  body << in.rdbuf();
  return body.str();
}

HttpResponse not_found(const char* message) {
  return json_response(404, {{"message", message}});
}

}  // namespace

SitePages::SitePages(std::filesystem::path web_dir, std::string site_url,
                     const PictureFolder& pictures, std::filesystem::path mac_package)
    : web_dir_(std::move(web_dir)),
      site_url_(std::move(site_url)),
      pictures_(pictures),
      mac_package_(std::move(mac_package)) {}

std::optional<HttpResponse> SitePages::serve(const HttpRequest& request) const {
  const std::string& path = request.path;
  // The download is matched before the method check, so it handles its own methods.
  if (path == kMacDownloadPath) return serve_mac_download(mac_package_, request);
  const bool critter = path.starts_with("/c/");
  const bool remote = path.starts_with("/r/");
  const bool manifest_path = path.starts_with("/m/home/") || path.starts_with("/m/me/");
  if (!critter && !remote && !manifest_path) return std::nullopt;
  if (request.method != "GET") {
    return json_response(405, {{"message", "Only GET is supported here"}});
  }
  if (manifest_path) {
    // The search starts after "/m/". For "/m/home/abc" the slash is found at index 7, so the page
    // is substr(3, 4) = "home" and the code is substr(8) = "abc".
    const auto slash = path.find('/', 3);
    return manifest(path.substr(3, slash - 3), path.substr(slash + 1));
  }
  // The code is everything after "/c/" or "/r/". A path such as "/c/a/b" gives "a/b", which fails
  // is_code_text and gets 404.
  return critter_page(critter ? "home.html" : "me.html", path.substr(3), path);
}

HttpResponse SitePages::critter_page(const std::string& page_file, const std::string& code,
                                     const std::string& request_path) const {
  if (!is_code_text(code)) return not_found("Not a critter link");
  const auto html = read_file(web_dir_ / page_file);
  if (!html) return not_found("Not found");
  // A code that reads as no critter still gets the page, with the default title and image in its
  // preview.
  const auto critter = read_critter_code(code);
  // Points at the critter's own preview only when the id is valid and a preview picture is stored.
  // Otherwise the default image is used.
  const bool has_preview =
      critter && is_critter_id(critter->id) && pictures_.has(PictureKind::preview, critter->id);
  LinkPreview preview{
      critter && !critter->name.empty() ? critter->name : std::string("Quibly"),
      has_preview ? site_url_ + "preview/" + critter->id : site_url_ + "assets/og-default.png",
      site_url_ + request_path.substr(1)};
  return {200,
          {{"Content-Type", "text/html; charset=utf-8"}, {"Cache-Control", "no-cache"}},
          add_link_preview(*html, preview)};
}

HttpResponse SitePages::manifest(const std::string& page, const std::string& code) const {
  const auto critter = is_code_text(code) ? read_critter_code(code) : std::nullopt;
  if (!critter || !is_critter_id(critter->id)) return not_found("Not a critter code");
  // An empty string means no stored icon, and critter_manifest then lists only the built-in icons.
  const std::string icon =
      pictures_.has(PictureKind::icon, critter->id) ? "/icon/" + critter->id : std::string();
  return {200,
          {{"Content-Type", "application/manifest+json"}, {"Cache-Control", "no-cache"}},
          critter_manifest(page, code, critter->name, icon).dump()};
}

}  // namespace quibly
