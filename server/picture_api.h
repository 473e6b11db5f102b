#pragma once

#include <optional>

#include "backend.h"
#include "http_types.h"
#include "picture_folder.h"

namespace quibly {

// Largest picture body the connection reads for an upload: a preview card is 1200 x 630 pixels
// of plush.
inline constexpr std::size_t kMaxPictureBytes = 2 * 1024 * 1024;

// The critters' pictures: PUT /api/preview/<id> (by the critter's maker) and PUT /api/icon/<id>
// (by any of its members) store a PNG for a signed-in caller; GET /preview/<id> and
// GET /icon/<id> give them to anyone (link previews and home screens fetch them without a
// sign-in), and GET /icon/<id>?check only says whether one is stored. Nothing when the path is
// none of these.
std::optional<HttpResponse> handle_pictures(Backend& backend, const PictureFolder& pictures,
                                            const HttpRequest& request);

}  // namespace quibly
