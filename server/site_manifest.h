#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace quibly {

// The web app manifest of one critter's page ("home" or "me"): named after the critter, it
// starts at that page with the critter's code in its path and shows the critter's own icon
// when one is stored (icon_url empty otherwise).
nlohmann::ordered_json critter_manifest(const std::string& page, const std::string& code,
                                        const std::string& name, const std::string& icon_url);

}  // namespace quibly
