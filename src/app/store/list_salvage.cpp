#include "app/store/list_salvage.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace tov::store {
namespace {

constexpr std::string_view k_list_byte_order_mark = "\xEF\xBB\xBF";

// Where a container's text stands between its values.
enum class Expect : std::uint8_t {
  key_or_end,   // after "{"
  key,          // after "," in an object
  colon,        // after a key
  value,        // after ":" or "," in an array
  value_or_end, // after "["
  comma_or_end, // after a value
};

struct Frame {
  bool object = false;
  Expect expect = Expect::value;
  std::size_t done = 0; // values completed inside
  bool items = false;   // the list's items array
};

// The places a salvage cuts at, found by one pass over the text that checks
// its syntax as strictly as the reader does and stops at the first fault.
class Walk {
public:
  explicit Walk(std::string_view text) : text_(text) {}

  // Runs to the first fault or the end; false when the text is whole.
  bool find_damage() {
    skip_space();
    if (!value_start())
      return true;
    while (!stack_.empty()) {
      skip_space();
      if (at_ >= text_.size() || !step())
        return true;
    }
    top_end_ = at_;
    skip_space();
    return at_ != text_.size();
  }

  std::size_t damage_at() const { return at_; }

  // The text closed after the last whole item or member; none when nothing
  // of the items stands before the damage.
  std::optional<std::string> closed_text(bool& items_whole, std::size_t& items_kept) const {
    const char top_close = top_is_object_ ? '}' : ']';
    if (stack_.empty() && top_end_) {
      items_whole = items_closed_;
      items_kept = items_count_;
      return items_closed_ ? std::optional(std::string(text_.substr(0, *top_end_))) : std::nullopt;
    }
    if (items_open_ && !items_closed_ && last_item_end_) {
      items_whole = false;
      items_kept = items_count_;
      std::string out(text_.substr(0, *last_item_end_));
      out += "\n  ]\n";
      out += top_close;
      return out;
    }
    if (items_closed_ && last_member_end_) {
      items_whole = true;
      items_kept = items_count_;
      std::string out(text_.substr(0, *last_member_end_));
      out += '\n';
      out += top_close;
      return out;
    }
    return std::nullopt;
  }

private:
  void skip_space() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\r' || text_[at_] == '\t'))
      ++at_;
  }

  // One token inside the innermost container; false at a fault.
  bool step() {
    Frame& frame = stack_.back();
    const char c = text_[at_];
    switch (frame.expect) {
    case Expect::key_or_end:
    case Expect::key:
      if (c == '}' && frame.expect == Expect::key_or_end)
        return close();
      if (c != '"')
        return false;
      {
        const std::size_t begin = at_ + 1;
        if (!string())
          return false;
        if (stack_.size() == 1)
          top_key_ = text_.substr(begin, at_ - 1 - begin);
      }
      frame.expect = Expect::colon;
      return true;
    case Expect::colon:
      if (c != ':')
        return false;
      ++at_;
      frame.expect = Expect::value;
      return true;
    case Expect::value_or_end:
      if (c == ']')
        return close();
      [[fallthrough]];
    case Expect::value:
      return value_start();
    case Expect::comma_or_end:
      if (c == ',') {
        ++at_;
        frame.expect = frame.object ? Expect::key : Expect::value;
        return true;
      }
      if (c == (frame.object ? '}' : ']'))
        return close();
      return false;
    }
    return false;
  }

  // A value begins here: a container is entered, anything else read whole.
  bool value_start() {
    if (at_ >= text_.size())
      return false;
    const char c = text_[at_];
    if (c == '{' || c == '[') {
      Frame frame{.object = c == '{', .expect = c == '{' ? Expect::key_or_end : Expect::value_or_end};
      if (stack_.empty()) {
        top_is_object_ = frame.object;
      } else if (stack_.size() == 1 && !frame.object && !items_open_) {
        const Frame& top = stack_.front();
        frame.items = top.object ? top_key_ == "items" : top.done == 1;
        items_open_ = frame.items;
      }
      ++at_;
      stack_.push_back(frame);
      return true;
    }
    bool read = false;
    if (c == '"')
      read = string();
    else if (c == '-' || (c >= '0' && c <= '9'))
      read = number();
    else
      read = literal("true") || literal("false") || literal("null");
    if (!read || stack_.empty())
      return false; // the list is a container
    value_done();
    return true;
  }

  bool close() {
    ++at_;
    const bool items = stack_.back().items;
    stack_.pop_back();
    if (items)
      items_closed_ = true;
    if (!stack_.empty())
      value_done();
    return true;
  }

  // A value inside the innermost container has ended at `at_`.
  void value_done() {
    Frame& frame = stack_.back();
    frame.expect = Expect::comma_or_end;
    ++frame.done;
    if (frame.items) {
      last_item_end_ = at_;
      items_count_ = frame.done;
    } else if (stack_.size() == 1) {
      last_member_end_ = at_;
    }
  }

  bool literal(std::string_view word) {
    if (text_.substr(at_, word.size()) != word)
      return false;
    at_ += word.size();
    return true;
  }

  bool digits() {
    const std::size_t from = at_;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9')
      ++at_;
    return at_ > from;
  }

  bool number() {
    if (text_[at_] == '-')
      ++at_;
    if (at_ < text_.size() && text_[at_] == '0')
      ++at_;
    else if (!digits())
      return false;
    if (at_ < text_.size() && text_[at_] == '.') {
      ++at_;
      if (!digits())
        return false;
    }
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
      ++at_;
      if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-'))
        ++at_;
      if (!digits())
        return false;
    }
    // A number the text ends in may be cut short: it ends no value.
    return at_ < text_.size();
  }

  static bool hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  }

  // The length of the well-formed UTF-8 sequence at `at_` (shortest forms,
  // no surrogates), or 0.
  std::size_t utf8_length() const {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text_[at_ + i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      low = lead == 0xE0 ? 0xA0 : 0x80;
      high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      low = lead == 0xF0 ? 0x90 : 0x80;
      high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
      return 0;
    }
    if (at_ + length > text_.size())
      return 0;
    if (byte(1) < low || byte(1) > high)
      return 0;
    for (std::size_t i = 2; i < length; ++i)
      if (byte(i) < 0x80 || byte(i) > 0xBF)
        return 0;
    return length;
  }

  // A string from its opening quote at `at_`; after it, `at_` is past the
  // closing quote.
  bool string() {
    ++at_;
    while (at_ < text_.size()) {
      const auto c = static_cast<unsigned char>(text_[at_]);
      if (c == '"') {
        ++at_;
        return true;
      }
      if (c < 0x20)
        return false;
      if (c == '\\') {
        if (at_ + 1 >= text_.size())
          return false;
        const char escaped = text_[at_ + 1];
        if (escaped == 'u') {
          if (at_ + 6 > text_.size())
            return false;
          for (std::size_t i = 2; i < 6; ++i)
            if (!hex(text_[at_ + i]))
              return false;
          at_ += 6;
          continue;
        }
        if (std::string_view("\"\\/bfnrt").find(escaped) == std::string_view::npos)
          return false;
        at_ += 2;
        continue;
      }
      if (c < 0x80) {
        ++at_;
        continue;
      }
      const std::size_t length = utf8_length();
      if (length == 0)
        return false;
      at_ += length;
    }
    return false;
  }

  std::string_view text_;
  std::size_t at_ = 0;
  std::vector<Frame> stack_;
  bool top_is_object_ = true;
  std::string_view top_key_;
  bool items_open_ = false;
  bool items_closed_ = false;
  std::size_t items_count_ = 0;
  std::optional<std::size_t> last_item_end_;
  std::optional<std::size_t> last_member_end_;
  std::optional<std::size_t> top_end_;
};

} // namespace

std::optional<SalvagedList> salvage_list(std::string_view text) {
  std::size_t skipped = 0;
  if (text.starts_with(k_list_byte_order_mark)) {
    text.remove_prefix(k_list_byte_order_mark.size());
    skipped = k_list_byte_order_mark.size();
  }
  Walk walk(text);
  if (!walk.find_damage())
    return std::nullopt;
  bool items_whole = false;
  std::size_t items_kept = 0;
  auto closed = walk.closed_text(items_whole, items_kept);
  if (!closed || items_kept == 0)
    return std::nullopt;
  auto read = read_list_keeping_items(std::move(*closed));
  if (!read)
    return std::nullopt;
  return SalvagedList{std::move(*read), skipped + walk.damage_at(), items_whole};
}

} // namespace tov::store
