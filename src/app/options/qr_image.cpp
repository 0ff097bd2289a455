/*
 * Turns text into a plain grid of dark and light modules with libqrencode, and separately works
 * out the whole-point scale and offset at which a grid of that size is drawn.
 */
#include "app/options/qr_image.hpp"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>

#include <qrencode.h>

namespace tov::options {
namespace {

struct FreeQr {
  void operator()(QRcode* code) const { QRcode_free(code); }
};

} // namespace

std::expected<QrModules, std::string> qr_modules(std::string_view text) {
  const std::string payload(text);
  errno = 0;
  std::unique_ptr<QRcode, FreeQr> code(QRcode_encodeString(payload.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1));
  if (!code)
    return std::unexpected(std::string("the QR code could not be made: ") + std::strerror(errno));
  QrModules modules;
  modules.size = code->width;
  modules.dark.resize(std::size_t(code->width) * std::size_t(code->width));
  for (std::size_t i = 0; i < modules.dark.size(); ++i)
    modules.dark[i] = (code->data[i] & 1) != 0; // the low bit is the module's colour
  return modules;
}

QrPlacement qr_placement(int size, float box) {
  QrPlacement place;
  // The 6 is the quiet zone, 3 modules on each side. A code of 25 in a box of 200: side 31, module
  // floor(6.45) = 6, white square 186, corner 7.
  const float side = float(size + 6);
  place.module = std::max(1.0F, std::floor(box / side));
  place.white_side = side * place.module;
  place.corner_x = std::round((box - place.white_side) / 2);
  place.corner_y = place.corner_x;
  return place;
}

} // namespace tov::options
