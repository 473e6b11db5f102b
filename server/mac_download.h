#pragma once

#include <filesystem>

#include "http_types.h"

namespace quibly {

inline constexpr std::string_view kMacDownloadPath = "/download/Quibly.dmg";

// GET /download/Quibly.dmg: the menu-bar app's disk image when the server has one (its path
// is empty otherwise), else a page saying that this server offers none.
HttpResponse serve_mac_download(const std::filesystem::path& package, const HttpRequest& request);

}  // namespace quibly
