/*
 * Turns an icon id, a pixel size and a tint into picture bytes with an address and a paint tint. A
 * per-thread cache answers repeated requests; on a miss the set comes from the registry, an entry
 * is chosen by size, and monochrome SVG text is recoloured. The paint tint is worked out on each
 * call, because alpha and the enabled state are not in the cache key. Numbered pictures try this
 * route first and fall back to a generated gradient document, kept in a second cache.
 */
#include "app/icons/themeicons.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>

#include "app/icons/recolor.hpp"
#include "app/icons/registry.hpp"
#include "app/icons/toolbar_glyphs.hpp"
#include "app/theme/palette.hpp"
#include "app/theme/theme.hpp"
#include "base/ascii.hpp"
#include "base/utf8.hpp"

namespace tov::themeicons {

namespace {

// The cached half of a result. The kind tells paint_tint how much of the tint is already in the
// bytes.
struct Prepared {
  ImageSource source;
  IconPaintKind kind = IconPaintKind::Colour;
};

// The colour has no alpha here, as alpha changes only the paint tint and not the prepared bytes.
struct SourceKey {
  std::string set;
  std::string id;
  std::uint32_t px = 0;
  std::array<std::uint8_t, 3> rgb{};
  friend bool operator==(const SourceKey&, const SourceKey&) = default;
};

struct SourceKeyHash {
  std::size_t operator()(const SourceKey& k) const noexcept {
    // The shift keeps equal set and id strings from cancelling each other out.
    std::size_t h = std::hash<std::string>{}(k.set) ^ (std::hash<std::string>{}(k.id) << 1);
    return h ^
           (std::size_t(k.px) << 24 | std::size_t(k.rgb[0]) << 16 | std::size_t(k.rgb[1]) << 8 | k.rgb[2]);
  }
};

// Both colours stay zero when the glyph keeps its own gradient; glyph, mode and enabled then tell
// the entries apart.
struct ToolbarKey {
  bool enabled;
  std::uint8_t mode;
  std::size_t glyph;
  theme::Color start, end;
  friend bool operator==(const ToolbarKey&, const ToolbarKey&) = default;
};

struct ToolbarKeyHash {
  std::size_t operator()(const ToolbarKey& k) const noexcept {
    auto pack = [](theme::Color c) { return std::uint32_t(c.r) << 24 | c.g << 16 | c.b << 8 | c.a; };
    return (std::size_t(pack(k.start)) << 32 | pack(k.end)) ^
           (std::size_t(k.glyph) << 3 | k.mode << 1 | k.enabled);
  }
};

std::uint32_t rounded_px(float px) {
  // Written as a negation so that NaN gives 0 too.
  if (!(px > 0))
    return 0;
  double r = std::round(double(px));
  // Converting a float beyond the target's range is undefined, so large values and infinity are
  // capped first.
  if (r >= double(std::numeric_limits<std::uint32_t>::max()))
    return std::numeric_limits<std::uint32_t>::max();
  return std::uint32_t(r);
}

struct Chosen {
  std::uint32_t size;
  const IconEntry* entry;
};

// SVG pictures serve up to 25 % above their size, PNG ones up to 6.25 %.
std::optional<Chosen> choose_entry(const IconSet& set, std::string_view id, float px) {
  std::optional<Chosen> largest;
  // Sizes must rise, since the first one that reaches far enough wins. At 20 pixels a 16 SVG
  // reaches 16 * 1.25 = 20 and is taken; a 16 PNG reaches only 17, so 24 is tried next.
  for (std::uint32_t size : {16u, 24u, 32u, 48u}) {
    const IconEntry* entry = set.find(id, size);
    if (!entry)
      continue;
    float reach = entry->format == IconFormat::Svg ? size * 1.25f : size * 1.0625f;
    if (px <= reach)
      return Chosen{size, entry};
    largest = Chosen{size, entry};
  }
  // Beyond every reach the largest size found has to do, at the cost of scaling it up.
  return largest;
}

std::optional<Prepared> prepare(std::string_view set_name, std::string_view id, float px,
                                std::array<std::uint8_t, 3> rgb) {
  // This reference keeps the set, and the entry pointer taken from it, alive once the lock is
  // gone. The block below ends the lock early, so recolouring does not hold up other threads.
  std::shared_ptr<const IconSet> set;
  {
    auto guard = icon_cache_lock();
    if (!guard)
      return std::nullopt;
    set = guard->find(std::string(set_name));
  }
  if (!set)
    return std::nullopt;
  auto chosen = choose_entry(*set, id, px);
  if (!chosen)
    return std::nullopt;
  const IconEntry& entry = *chosen->entry;

  Prepared out;
  // The default shares the set's own bytes; only recoloured SVG text gets a new buffer.
  out.source.bytes = entry.bytes;
  std::string colour;
  if (entry.format == IconFormat::Svg && entry.mono) {
    out.kind = IconPaintKind::MonoSvg;
    std::string text = "#";
    for (std::uint8_t v : rgb) {
      // High digit first: 115 is written as "73".
      text += ascii::k_lower_hex[v >> 4];
      text += ascii::k_lower_hex[v & 15];
    }
    colour = text.substr(1);
    std::string_view doc(reinterpret_cast<const char*>(entry.bytes->data()), entry.bytes->size());
    if (utf8::is_valid(doc)) {
      std::string recoloured = with_root_fill(recolor_svg(doc, text), text);
      out.source.bytes =
          std::make_shared<const std::vector<std::uint8_t>>(recoloured.begin(), recoloured.end());
    }
  } else if (entry.mono) {
    out.kind = IconPaintKind::MonoPng;
    // PNG bytes are the same for each tint, so the cache entries of different colours share one
    // address.
    colour = "white";
  } else {
    out.kind = IconPaintKind::Colour;
    colour = "color";
  }
  // The size is the chosen entry's, not the requested one, so requests that land on the same entry
  // agree on the address. The tail reads like "metro/16/737373/tb-stop.svg".
  out.source.address = "bytes://tov/icon-set/" + std::string(set_name) + "/" + std::to_string(chosen->size) +
                       "/" + colour + "/" + std::string(id) +
                       (entry.format == IconFormat::Svg ? ".svg" : ".png");
  return out;
}

theme::Color paint_tint(IconPaintKind kind, theme::Color tint, bool enabled) {
  switch (kind) {
  case IconPaintKind::Colour:
    // All four channels drop alike to 115 of 255, about 45 %, which fades the picture without
    // shifting its hue.
    return enabled ? theme::k_white : theme::Color{115, 115, 115, 115};
  case IconPaintKind::MonoSvg:
    // The colour is already in the bytes, so only the alpha remains to be applied: alpha 128 gives
    // 128 in all four channels.
    return theme::Color{tint.a, tint.a, tint.a, tint.a};
  case IconPaintKind::MonoPng:
    return tint;
  }
  return tint;
}

} // namespace

std::optional<IconImage> icon_source_in(std::string_view set, std::string_view id, float px,
                                        theme::Color tint, bool enabled) {
  thread_local std::unordered_map<SourceKey, std::optional<Prepared>, SourceKeyHash> cache;
  const auto plain = palette::unpremultiply(tint);
  const std::array<std::uint8_t, 3> rgb{plain.r, plain.g, plain.b};
  SourceKey key{std::string(set), std::string(id), rounded_px(px), rgb};
  auto it = cache.find(key);
  // Absent results are stored as well, so a missing icon costs one search per key and thread.
  if (it == cache.end())
    it = cache.emplace(std::move(key), prepare(set, id, px, rgb)).first;
  if (!it->second)
    return std::nullopt;
  return IconImage{it->second->source, paint_tint(it->second->kind, tint, enabled)};
}

std::optional<IconImage> icon_source(std::string_view id, float px, theme::Color tint, bool enabled) {
  const theme::Theme& current = theme::current();
  if (!current.icon_set)
    return std::nullopt;
  return icon_source_in(*current.icon_set, id, px, tint, enabled);
}

bool paint_icon(Painter& painter, std::string_view id, Rect rect) {
  // Entries are chosen by device pixels: 16 points at 1.5 pixels per point ask for 24.
  float px = rect.width() * painter.pixels_per_point();
  auto image = icon_source(id, px, theme::palette_in_effect()[theme::Role::text], true);
  if (!image)
    return false;
  painter.draw_image(image->source, rect, image->tint);
  return true;
}

IconImage icon_image(std::size_t index, bool enabled) {
  const theme::Theme& current = theme::current();
  const theme::Palette& palette = theme::palette_in_effect();
  const ToolbarGlyph& glyph = glyph_numbered(index);
  theme::Color tint = palette[enabled ? theme::Role::text : theme::Role::icon_disabled];
  // At 32 a 24 SVG reaches only 30, so the 32 entry is used, or the 48 one if that is absent;
  // smaller ones serve only when neither exists.
  if (auto image = icon_source(glyph.icon_id, 32.0f, tint, enabled))
    return *image;

  ToolbarKey key{enabled, current.icons, index, {0, 0, 0, 0}, {0, 0, 0, 0}};
  std::string start, end;
  if (!enabled) {
    key.start = palette[theme::Role::icon_disabled];
    key.end = palette[theme::Role::icon_disabled_end];
  } else if (current.icons == std::uint8_t(theme::IconTint::mono)) {
    key.start = key.end = palette[theme::Role::text];
  } else if (current.icons == std::uint8_t(theme::IconTint::accent)) {
    key.start = key.end = palette[theme::Role::accent];
  }
  // Any icon mode other than mono and accent counts as the glyph's own colours, but a disabled
  // picture takes the palette's disabled pair in every mode.
  bool own_colours = enabled && current.icons != std::uint8_t(theme::IconTint::mono) &&
                     current.icons != std::uint8_t(theme::IconTint::accent);
  start = own_colours ? std::string(glyph.start) : palette::color_hex(key.start);
  end = own_colours ? std::string(glyph.end) : palette::color_hex(key.end);

  thread_local std::unordered_map<ToolbarKey, ImageSource, ToolbarKeyHash> cache;
  auto it = cache.find(key);
  if (it == cache.end()) {
    std::string doc = toolbar_document(glyph, start, end);
    // Both colours go in without their first character: the enabled stop glyph in its own colours
    // ends in "stop-on-e2e2e2b4b4b4.svg".
    ImageSource source{"bytes://tov/toolbar/" + std::string(glyph.name) + "-" + (enabled ? "on" : "off") +
                           "-" + start.substr(1) + end.substr(1) + ".svg",
                       std::make_shared<const std::vector<std::uint8_t>>(doc.begin(), doc.end())};
    it = cache.emplace(key, std::move(source)).first;
  }
  // White, because the gradient in the document already carries the final colours.
  return IconImage{it->second, theme::k_white};
}

} // namespace tov::themeicons
