#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quibly {

enum class PictureKind { preview, icon };

// The critters' uploaded pictures, one PNG file per critter and kind in a folder of the data
// folder. Callers pass checked critter ids only; a write replaces the file atomically.
class PictureFolder {
 public:
  explicit PictureFolder(std::filesystem::path folder);

  bool has(PictureKind kind, std::string_view critter_id) const;
  std::optional<std::string> read(PictureKind kind, std::string_view critter_id) const;
  void write(PictureKind kind, std::string_view critter_id, std::string_view png) const;

 private:
  std::filesystem::path file_of(PictureKind kind, std::string_view critter_id) const;

  std::filesystem::path folder_;
};

}  // namespace quibly
