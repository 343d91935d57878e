/*
 * Draws the game icon afresh for each listed size and saves it as a PNG in that size's folder,
 * with the opacity mask turned into alpha; the first failure ends the run and leaves the sizes
 * already written.
 */
#include "content/icon/desktop_icons.h"

#include <cstdint>
#include <filesystem>
#include <system_error>
#include <vector>

#include "content/icon/game_icon.h"
#include "platform/png.h"

namespace content {

bool BuildDesktopIcons(const std::string& dir, const std::string& app_id, std::string* error) {
  for (int size : kDesktopIconSizes) {
    const IconImage icon = DrawGameIcon(size);
    std::vector<uint8_t> alpha(icon.opaque.size());
    for (size_t i = 0; i < alpha.size(); ++i) alpha[i] = icon.opaque[i] ? 255 : 0;
    const std::filesystem::path folder =
        std::filesystem::path(dir) / (std::to_string(size) + "x" + std::to_string(size)) / "apps";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::string path = (folder / (app_id + ".png")).string();
    // A folder that could not be made skips the save.
    if (ec || !platform::SavePng(path, icon.picture, alpha)) {
      *error = "cannot write " + path;
      return false;
    }
  }
  return true;
}

}  // namespace content
