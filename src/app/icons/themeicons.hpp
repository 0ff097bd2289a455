#pragma once
// Icons of the theme's icon set: the entry for an id at the size it is drawn,
// its bytes prepared (monochrome SVG pictures recoloured to the tint), its
// image address and the tint it is painted with. Call on the thread that
// draws; the caches are per thread and never pruned (keys are few: sets ×
// ids × sizes × colours in use).

#include <cstdint>
#include <optional>
#include <string_view>

#include "app/icons/painter.hpp"
#include "app/icons/source.hpp"

namespace tov::themeicons {

enum class IconPaintKind : std::uint8_t { Colour = 0, MonoSvg = 1, MonoPng = 2 };

// The picture of `id` from the current theme's icon set at the best size for
// `px` pixels, and its paint tint; absent when the theme names no set, the
// registry does not hold it or the set lacks the id at every size.
std::optional<IconImage> icon_source(std::string_view id, float px, theme::Color tint, bool enabled);

// The same for a named set (icon_source passes the current theme's).
std::optional<IconImage> icon_source_in(std::string_view set, std::string_view id, float px,
                                        theme::Color tint, bool enabled);

// Paints the id's picture of the theme's set tinted with the text colour;
// false when there is none (the caller draws its own fallback).
bool paint_icon(Painter& painter, std::string_view id, Rect rect);

// A built-in picture by its number (a toolbar button's, 0 to 10, or an
// options page's, 12 to 22): from the theme's set when it has one,
// otherwise the built-in glyph.
IconImage icon_image(std::size_t glyph_index, bool enabled);

} // namespace tov::themeicons
