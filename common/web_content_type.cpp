/*
 * Maps a path inside the web folder to the Content-Type it is served with, or nothing for an
 * unknown kind. An exact match in the list of extensionless script and style names wins first.
 * Otherwise the extension of the last path segment is looked up in the extension table. Both
 * lookups are linear scans over small constant tables, and matching is case-sensitive, so ".PNG"
 * finds nothing.
 */
#include "web_content_type.h"

#include <array>
#include <utility>

namespace quibly {
namespace {

constexpr std::string_view kScript = "text/javascript; charset=utf-8";
constexpr std::string_view kStyle = "text/css; charset=utf-8";

constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kByExtension{{
    {".html", "text/html; charset=utf-8"},
    {".js", kScript},
    {".mjs", kScript},
    {".css", kStyle},
    {".json", "application/json"},
    {".webmanifest", "application/manifest+json"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".ico", "image/x-icon"},
    {".woff2", "font/woff2"},
    {".txt", "text/plain; charset=utf-8"},
    {".dmg", "application/x-apple-diskimage"},
}};

// The pages name their scripts and style sheets without an extension.
constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kByName{{
    {"sw", kScript},
    {"assets/critters", kScript},
    {"assets/quibly", kScript},
    {"assets/desktop", kScript},
    {"assets/install", kScript},
    {"assets/supabase", kScript},
    {"assets/style", kStyle},
    {"assets/landing", kStyle},
    {"assets/fonts", kStyle},
}};

// Takes the last segment after '/', then its text from the last '.'. For "assets/app.min.js" that
// is ".js". A name with no dot, or whose only dot is its first character (".hidden"), yields an
// empty view, and no table entry matches that.
std::string_view extension_of(std::string_view path) {
  const auto slash = path.rfind('/');
  const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.rfind('.');
  return dot == std::string_view::npos || dot == 0 ? std::string_view{} : name.substr(dot);
}

}  // namespace

// The name table is checked before the extension, so an entry there decides the type even for a
// path that has an extension.
std::optional<std::string_view> web_content_type(std::string_view relative_path) {
  for (const auto& [name, type] : kByName) {
    if (name == relative_path) return type;
  }
  const auto extension = extension_of(relative_path);
  for (const auto& [ext, type] : kByExtension) {
    if (ext == extension) return type;
  }
  return std::nullopt;
}

}  // namespace quibly
