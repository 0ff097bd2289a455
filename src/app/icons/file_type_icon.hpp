#pragma once
// The desktop's picture for a kind of file as plain pixels, for what is not
// painted by the toolkit (the drag image of a file dragged out): the icon
// theme's picture for the kind's MIME type, else the built-in one. Square,
// RGBA with straight (not premultiplied) alpha, rows top to bottom.
//
// Threads: any; one lookup runs at a time (a process-wide lock).

#include <cstdint>
#include <optional>
#include <vector>

#include "app/icons/filekey.hpp"

namespace tov::fileicons {

struct IconImage {
  std::uint32_t side = 0;
  std::vector<std::uint8_t> rgba; // side × side × 4 bytes
};

// None when no picture can be had at all, or for a side of 0 or above 1024.
// May read the icon theme's files: for worker threads.
std::optional<IconImage> file_type_icon(const FileIconKey& kind, std::uint32_t side);

// The same without waiting, for the UI thread: the desktop's picture when
// the file icons' cache holds it at that side already (else it is asked
// for, for the next time), otherwise the built-in one.
std::optional<IconImage> ready_file_type_icon(const FileIconKey& kind, std::uint32_t side);

} // namespace tov::fileicons
