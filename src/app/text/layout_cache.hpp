#pragma once
// Laid-out lines kept by (font chain, size, direction, text), so a line drawn
// every frame is shaped once: a hit costs one hash lookup. Bounded: the least
// recently used line leaves first. UI thread only, as the shaper it calls.

#include <cstddef>
#include <expected>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "app/text/shaper.hpp"

namespace tov::text {

class LayoutCache {
public:
  explicit LayoutCache(std::size_t capacity = 1024) : capacity_(capacity == 0 ? 1 : capacity) {}

  std::expected<std::shared_ptr<const LineLayout>, TextError>
  get(Shaper& shaper, FontChain& chain, float size_px, Direction paragraph, std::string_view text);

  std::size_t size() const { return index_.size(); }
  void clear();

private:
  struct Key {
    std::string chain;
    float size_px = 0;
    Direction direction = Direction::ltr;
    std::string text;
  };
  // Looked up without copying the text: a hit allocates nothing.
  struct KeyView {
    std::string_view chain;
    float size_px = 0;
    Direction direction = Direction::ltr;
    std::string_view text;
  };
  static KeyView view(const Key& key) { return {key.chain, key.size_px, key.direction, key.text}; }
  struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(const KeyView& key) const;
    std::size_t operator()(const Key& key) const { return (*this)(view(key)); }
  };
  struct KeyEqual {
    using is_transparent = void;
    static bool same(const KeyView& a, const KeyView& b) {
      return a.size_px == b.size_px && a.direction == b.direction && a.text == b.text && a.chain == b.chain;
    }
    bool operator()(const Key& a, const Key& b) const { return same(view(a), view(b)); }
    bool operator()(const KeyView& a, const Key& b) const { return same(a, view(b)); }
    bool operator()(const Key& a, const KeyView& b) const { return same(view(a), b); }
  };
  struct Entry {
    Key key;
    std::shared_ptr<const LineLayout> layout;
  };

  std::size_t capacity_;
  std::list<Entry> order_; // most recently used first
  std::unordered_map<Key, std::list<Entry>::iterator, KeyHash, KeyEqual> index_;
};

} // namespace tov::text
