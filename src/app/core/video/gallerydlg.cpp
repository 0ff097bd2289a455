/*
 * Fills a new gallery window's state and turns the finished state into the download to add,
 * reading the typed limit on the way; nothing is kept between calls.
 */
#include "app/core/video/gallerydlg.hpp"

#include <charconv>

#include "base/white_space.hpp"
#include "tools/gallery.hpp"

namespace tov::gallerydlg {
namespace {} // namespace

GalleryDialog new_gallery_dialog(std::string_view address, const std::filesystem::path& folder) {
  GalleryDialog dialog;
  dialog.address = text::trim(address);
  dialog.folder = folder.string();
  return dialog;
}

std::optional<std::uint64_t> file_limit(std::string_view text) {
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be one number above 0: "25" gives 25, while "25 ", "+25", "2x5" and "0"
  // give none.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value == 0)
    return std::nullopt;
  return value;
}

std::optional<GalleryDownload> finished_gallery(const GalleryDialog& dialog,
                                                const std::filesystem::path& folder) {
  std::string address(text::trim(dialog.address));
  auto parsed = url::Url::parse(address);
  if (!parsed || !(parsed->scheme() == "http" || parsed->scheme() == "https"))
    return std::nullopt;
  // The folder name comes from the trimmed text, which is still whole when the parsed address is
  // moved out.
  return GalleryDownload{std::move(*parsed), folder / tools::gallery::default_folder_name(address),
                         file_limit(dialog.limit_text), dialog.start_now};
}

} // namespace tov::gallerydlg
