#include "app/icons/builtin_files.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "icon_assets.hpp"

namespace tov::fileicons {

const std::array<std::string_view, 25> BUILTIN_FILE_ICONS = {
    "application-certificate",
    "application-x-executable",
    "audio-x-generic",
    "computer",
    "folder",
    "folder-open",
    "font-x-generic",
    "image-x-generic",
    "media-optical",
    "network-workgroup",
    "package-x-generic",
    "text-html",
    "text-x-generic",
    "text-x-script",
    "video-x-generic",
    "x-office-address-book",
    "x-office-calendar",
    "x-office-document",
    "x-office-document-template",
    "x-office-drawing",
    "x-office-drawing-template",
    "x-office-presentation",
    "x-office-presentation-template",
    "x-office-spreadsheet",
    "x-office-spreadsheet-template",
};

namespace {

// The embedded pictures wrapped once as shared buffers, by their path
// ("16/folder.png"), so handing one out copies nothing.
const std::map<std::string, std::shared_ptr<const std::vector<std::uint8_t>>, std::less<>>& pictures() {
  static const auto table = [] {
    std::map<std::string, std::shared_ptr<const std::vector<std::uint8_t>>, std::less<>> out;
    constexpr std::string_view prefix = "filetypes/";
    for (const embed::File& file : icons::assets())
      if (file.path.starts_with(prefix))
        out.emplace(std::string(file.path.substr(prefix.size())),
                    std::make_shared<const std::vector<std::uint8_t>>(file.bytes.begin(), file.bytes.end()));
    return out;
  }();
  return table;
}

} // namespace

themeicons::ImageSource builtin_file_icon(std::string_view name, std::uint32_t px) {
  if (!std::ranges::binary_search(BUILTIN_FILE_ICONS, name))
    name = BUILTIN_FILE_ICONS[0];
  std::string path = px == 16   ? "16/" + std::string(name) + ".png"
                     : px == 32 ? "32/" + std::string(name) + ".png"
                                : "scalable/" + std::string(name) + ".svg";
  auto it = pictures().find(path);
  return {"bytes://tov/file-icon/tango/" + path, it == pictures().end() ? nullptr : it->second};
}

} // namespace tov::fileicons
