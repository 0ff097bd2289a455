/*
 * Pairs a list ordered by last use with a hash index of iterators into it. get answers a hit from
 * the index, and otherwise shapes the line, stores it in front and drops the last entry once the
 * capacity is passed.
 */
#include "app/text/layout_cache.hpp"

#include <functional>

namespace tov::text {

std::size_t LayoutCache::KeyHash::operator()(const KeyView& key) const {
  std::size_t h = std::hash<std::string_view>{}(key.text);
  const auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
  mix(std::hash<std::string_view>{}(key.chain));
  mix(std::hash<float>{}(key.size_px));
  mix(std::size_t(key.direction));
  return h;
}

std::expected<std::shared_ptr<const LineLayout>, TextError> LayoutCache::get(Shaper& shaper, FontChain& chain,
                                                                             float size_px,
                                                                             Direction paragraph,
                                                                             std::string_view text) {
  if (const auto hit = index_.find(KeyView{chain.name, size_px, paragraph, text}); hit != index_.end()) {
    // Splicing moves the node without invalidating iterators, so the index stays right.
    order_.splice(order_.begin(), order_, hit->second);
    return hit->second->layout;
  }
  auto laid = shaper.shape_line(chain, size_px, paragraph, text);
  // Failures aren't stored, so the same line is shaped again next time.
  if (!laid)
    return std::unexpected(laid.error());
  auto layout = std::make_shared<const LineLayout>(std::move(*laid));
  order_.push_front({Key{chain.name, size_px, paragraph, std::string(text)}, layout});
  index_.emplace(order_.front().key, order_.begin());
  if (order_.size() > capacity_) {
    // The index goes first, as its key is read from the entry about to be destroyed.
    index_.erase(order_.back().key);
    order_.pop_back();
  }
  return layout;
}

void LayoutCache::clear() {
  index_.clear();
  order_.clear();
}

} // namespace tov::text
