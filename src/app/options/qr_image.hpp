#pragma once
// A QR code as a square of modules, made with libqrencode, and where each
// module lands when the code is drawn in a box with a quiet zone.
//
// Threads: any (pure).

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace tov::options {

struct QrModules {
  int size = 0;           // modules a side
  std::vector<bool> dark; // row by row, size * size
  bool at(int column, int row) const {
    return dark[std::size_t(row) * std::size_t(size) + std::size_t(column)];
  }
};

// The code of `text` at error-correction level M, in byte mode.
std::expected<QrModules, std::string> qr_modules(std::string_view text);

// Where a code of `size` modules goes in a square box of `box` points: the
// module's side (at least 1) and the white square's corner, in whole points
// from the box's corner, with 3 modules of quiet zone on every side.
struct QrPlacement {
  float module = 1;
  float white_side = 0;
  float corner_x = 0;
  float corner_y = 0;
  friend bool operator==(const QrPlacement&, const QrPlacement&) = default;
};
QrPlacement qr_placement(int size, float box);

} // namespace tov::options
