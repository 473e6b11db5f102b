/*
 * Keeps each picture as <id>-preview.png or <id>-icon.png in one folder, which the constructor
 * creates. A read loads the whole file into a string. A write goes to a uniquely named temporary
 * file beside the target and is then renamed over it, so readers get the old file or the new one
 * whole.
 */
#include "picture_folder.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "crypto.h"

namespace quibly {

PictureFolder::PictureFolder(std::filesystem::path folder) : folder_(std::move(folder)) {
  std::filesystem::create_directories(folder_);
}

std::filesystem::path PictureFolder::file_of(PictureKind kind, std::string_view critter_id) const {
  return folder_ /
         (std::string(critter_id) + (kind == PictureKind::preview ? "-preview.png" : "-icon.png"));
}

bool PictureFolder::has(PictureKind kind, std::string_view critter_id) const {
  std::error_code error;
  return std::filesystem::is_regular_file(file_of(kind, critter_id), error);
}

std::optional<std::string> PictureFolder::read(PictureKind kind,
                                               std::string_view critter_id) const {
  std::ifstream in(file_of(kind, critter_id), std::ios::binary);
  // A missing or unreadable file gives nothing, which give answers with 404.
  if (!in) return std::nullopt;
  std::ostringstream body;
  body << in.rdbuf();
  return body.str();
}

void PictureFolder::write(PictureKind kind, std::string_view critter_id,
                          std::string_view png) const {
  const auto target = file_of(kind, critter_id);
  auto temporary = target;
  temporary += '.';
  // Twelve random hex characters keep two concurrent writes of the same picture from sharing one
  // temporary file.
  temporary += crypto::hex_encode(crypto::random_bytes(6));
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(png.data(), static_cast<std::streamsize>(png.size()));
    out.flush();
    if (!out) throw std::runtime_error("could not write " + temporary.string());
  }
  std::filesystem::rename(temporary, target);
}

}  // namespace quibly
