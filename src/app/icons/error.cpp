#include "app/icons/error.hpp"

namespace tov::icons {

std::string_view message(IconError error) {
  switch (error) {
  case IconError::not_png:
    return "The picture is not a PNG file.";
  case IconError::too_large:
    return "The picture is larger than a picture may be.";
  case IconError::corrupt_png:
    return "The PNG picture is damaged.";
  case IconError::encode_failed:
    return "The PNG picture could not be written.";
  case IconError::bad_svg:
    return "The SVG picture cannot be read.";
  case IconError::svg_no_size:
    return "The SVG picture has no size.";
  case IconError::render_failed:
    return "The SVG picture could not be drawn.";
  case IconError::unreadable:
    return "The picture's file cannot be read.";
  }
  return "The picture cannot be used.";
}

} // namespace tov::icons
