#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "http_types.h"
#include "picture_folder.h"

namespace quibly {

// The site's own pages: a critter link (/c/<code>) and a remote link (/r/<code>) serve the
// critter page and the remote page with the critter's link preview, and /m/<page>/<code> gives
// a critter's home-screen manifest, /download/Quibly.dmg the menu-bar app's disk image. Nothing
// when the path is none of these.
class SitePages {
 public:
  // site_url: the site's public address, ending in "/"; mac_package: the disk image to offer,
  // or empty for none.
  SitePages(std::filesystem::path web_dir, std::string site_url, const PictureFolder& pictures,
            std::filesystem::path mac_package);

  std::optional<HttpResponse> serve(const HttpRequest& request) const;

 private:
  HttpResponse critter_page(const std::string& page_file, const std::string& path_code,
                            const std::string& request_path) const;
  HttpResponse manifest(const std::string& page, const std::string& code) const;

  std::filesystem::path web_dir_;
  std::string site_url_;
  const PictureFolder& pictures_;
  std::filesystem::path mac_package_;
};

}  // namespace quibly
