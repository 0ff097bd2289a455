#include "app/store/list_salvage.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "base/ascii.hpp"
#include "base/json_reader.hpp"
#include "base/json_record.hpp"

namespace tov::store {
namespace {

constexpr std::string_view k_list_byte_order_mark = "\xEF\xBB\xBF";

constexpr std::size_t k_none = std::string_view::npos;

// Checks JSON values as strictly as the reader does, one value at a time,
// without keeping what they hold.
class Scanner {
public:
  explicit Scanner(std::string_view text) : text_(text) {}

  std::size_t size() const { return text_.size(); }
  char at(std::size_t i) const { return text_[i]; }

  std::size_t skip_space(std::size_t from) const {
    while (from < text_.size() &&
           (text_[from] == ' ' || text_[from] == '\n' || text_[from] == '\r' || text_[from] == '\t'))
      ++from;
    return from;
  }

  // The end of the whole value that begins at `from` (after white space)
  // inside `enclosing` open containers; none, with fault() where it breaks
  // or nests deeper than the reader goes.
  std::optional<std::size_t> value(std::size_t from, std::size_t enclosing) {
    levels_.clear();
    at_ = from;
    bool want_value = true;
    while (true) {
      if (want_value) {
        at_ = skip_space(at_);
        if (at_ >= text_.size())
          return std::nullopt;
        const char c = text_[at_];
        if (c == '{' || c == '[') {
          const bool object = c == '{';
          if (enclosing + levels_.size() + 1 > json::k_max_depth)
            return std::nullopt;
          at_ = skip_space(at_ + 1);
          if (at_ < text_.size() && text_[at_] == (object ? '}' : ']')) {
            ++at_; // an empty container is a whole value
          } else {
            levels_.push_back(object);
            if (object && !key())
              return std::nullopt;
            continue;
          }
        } else if (!scalar()) {
          return std::nullopt;
        }
        want_value = false;
      }
      if (levels_.empty())
        return at_;
      at_ = skip_space(at_);
      if (at_ >= text_.size())
        return std::nullopt;
      const char c = text_[at_];
      const bool object = levels_.back();
      if (c == ',') {
        ++at_;
        if (object && !key())
          return std::nullopt;
        want_value = true;
      } else if (c == (object ? '}' : ']')) {
        ++at_;
        levels_.pop_back();
      } else {
        return std::nullopt;
      }
    }
  }

  // The end of the string whose opening quote is at `from`; none when it
  // breaks.
  std::optional<std::size_t> string_at(std::size_t from) {
    at_ = from;
    if (at_ >= text_.size() || text_[at_] != '"' || !string())
      return std::nullopt;
    return at_;
  }

  std::size_t fault() const { return at_; }

private:
  // A key and its colon, white space around them.
  bool key() {
    at_ = skip_space(at_);
    if (at_ >= text_.size() || text_[at_] != '"' || !string())
      return false;
    at_ = skip_space(at_);
    if (at_ >= text_.size() || text_[at_] != ':')
      return false;
    ++at_;
    return true;
  }

  bool scalar() {
    const char c = text_[at_];
    if (c == '"')
      return string();
    if (c == '-' || (c >= '0' && c <= '9'))
      return number();
    return literal("true") || literal("false") || literal("null");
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

  // A number as the reader takes it: its value must be finite.
  bool number() {
    const std::size_t from = at_;
    if (!number_text())
      return false;
    const std::string copy(text_.substr(from, at_ - from));
    if (!std::isfinite(std::strtod(copy.c_str(), nullptr))) {
      at_ = from;
      return false;
    }
    return true;
  }

  bool number_text() {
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

  // The four hex digits at `from` as a number; none where one is not.
  std::optional<std::uint32_t> hex4(std::size_t from) const {
    std::uint32_t unit = 0;
    for (std::size_t i = from; i < from + 4; ++i) {
      const char c = text_[i];
      const int digit = ascii::hex_value(c);
      if (digit < 0)
        return std::nullopt;
      unit = unit * 16 + static_cast<std::uint32_t>(digit);
    }
    return unit;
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
          const auto unit = hex4(at_ + 2);
          if (!unit || (*unit >= 0xDC00 && *unit <= 0xDFFF))
            return false;
          at_ += 6;
          if (*unit >= 0xD800 && *unit <= 0xDBFF) {
            // A leading surrogate stands only before a trailing one.
            const auto low = at_ + 6 <= text_.size() && text_[at_] == '\\' && text_[at_ + 1] == 'u'
                                 ? hex4(at_ + 2)
                                 : std::nullopt;
            if (!low || *low < 0xDC00 || *low > 0xDFFF)
              return false;
            at_ += 6;
          }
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
  std::vector<bool> levels_; // true for an object
};

// The whole pieces found in the text.
struct Pieces {
  std::array<std::optional<std::string_view>, k_list_members.size()> members; // all but the items
  std::vector<std::string_view> items;
  bool items_seen = false;
  bool items_lost = false;   // a stretch the reading passed over may have held an item
  std::vector<ItemGap> lost; // such stretches: the count of whole items before each
  bool outside_lost = false; // damage outside the items: a member may be missing for it
  std::size_t damage_at = k_none;
  // Members cut short whose whole entries were kept (settings, queues): the
  // texts closed after their last whole entry, which `members` points into.
  std::array<std::optional<std::string>, k_list_members.size()> closed;
  std::vector<std::size_t> queues_lost_at;    // the count of whole queues before each one lost
  std::vector<std::string> queues_lost_texts; // of each, its leading fields that stand whole
  bool queues_closed = false;                 // the queues cut inside ran on to their close
  // Of those, the ones whose entries after the damage were kept too.
  std::array<bool, k_list_members.size()> broken_inside{};
  std::vector<std::string> settings_whole; // keys, as written
  std::vector<CutSettingList> settings_cut_lists;
};

constexpr std::size_t k_queues_member = 5;
// The containers a download stands in: the list and its items.
constexpr std::size_t k_item_depth = 2;

std::optional<std::size_t> member_index(std::string_view key) {
  const auto found = std::ranges::find(k_list_members, key);
  if (found == k_list_members.end())
    return std::nullopt;
  return static_cast<std::size_t>(found - k_list_members.begin());
}

class Salvage {
public:
  explicit Salvage(std::string_view text) : text_(text), scan_(text) {}

  // False when the text is whole or is no list at all.
  bool run() {
    std::size_t start = scan_.skip_space(0);
    if (start >= text_.size())
      return false;
    if (text_[start] != '{' && text_[start] != '[') {
      // Bytes before the list (NULs a crash left): the list begins after them.
      damage(start);
      start = text_.find_first_of("{[", start);
      if (start == k_none)
        return false;
    } else if (auto end = scan_.value(start, 0); end && scan_.skip_space(*end) == text_.size()) {
      return false; // whole
    }
    if (text_[start] == '{')
      object_form(start + 1);
    else if (text_[start] == '[')
      array_form(start + 1);
    else
      return false;
    return pieces_.damage_at != k_none;
  }

  Pieces& pieces() { return pieces_; }

private:
  void damage(std::size_t at) { pieces_.damage_at = std::min(pieces_.damage_at, at); }

  // Downloads may have stood here, after the whole ones found so far.
  void lose_items(ItemGap keys = {}) {
    pieces_.items_lost = true;
    keys.before = pieces_.items.size();
    pieces_.lost.push_back(std::move(keys));
  }

  // The "id" and "url" a download the damage took at `at` still shows,
  // where the writer put them (its first fields) and they stand whole.
  ItemGap keys_at(std::size_t at) {
    ItemGap out;
    std::size_t field = scan_.skip_space(at + 1);
    for (int count = 0; count < 2; ++count) {
      const auto key_end = scan_.string_at(field);
      if (!key_end)
        break;
      const std::string_view key = text_.substr(field + 1, *key_end - field - 2);
      std::size_t value = scan_.skip_space(*key_end);
      if (value >= text_.size() || text_[value] != ':')
        break;
      value = scan_.skip_space(value + 1);
      const auto end = scan_.value(value, k_item_depth + 1);
      if (!end) {
        // A field that does not stand whole tells nothing; the next one
        // the writer began may still.
        field = next_entry(value, k_item_depth, true);
        if (field == k_none)
          break;
        continue;
      }
      const std::size_t after = scan_.skip_space(*end);
      if (after >= text_.size() || text_[after] != ',')
        break; // the damage may stand right after it
      json::Tape tape = json::Tape::parse(text_.substr(value, *end - value));
      json::Reader reader(tape);
      if (key == "id") {
        if (auto id = reader.read_unsigned(std::numeric_limits<std::uint64_t>::max(), "u64"))
          out.id = *id;
      } else if (key == "url") {
        if (auto url = reader.read_string())
          out.url = std::string(*url);
      }
      field = scan_.skip_space(after + 1);
    }
    return out;
  }

  // Whether a download other than the one at `failed` began before `to`, at
  // the writer's indentation.
  bool other_item_before(std::size_t failed, std::size_t to) const {
    const std::size_t begins = text_.find("\n    {", failed + 1);
    return begins != k_none && begins + 5 < to;
  }

  // Where a member of the list begins at the writer's indentation after
  // `from`: the position of its key's opening quote, or none.
  std::size_t next_member(std::size_t from) const {
    for (std::size_t at = text_.find("\n  \"", from); at != k_none; at = text_.find("\n  \"", at + 1)) {
      const std::size_t quote = at + 3;
      const std::size_t close = text_.find('"', quote + 1);
      if (close == k_none)
        return k_none;
      if (member_index(text_.substr(quote + 1, close - quote - 1)) && text_.substr(close + 1, 1) == ":")
        return quote;
    }
    return k_none;
  }

  // Whether the whole value `text` reads as a download.
  static bool reads_as_item(std::string_view text) {
    json::Tape tape = json::Tape::parse(text);
    json::Reader reader(tape);
    return model::read_list_item(reader).has_value() && reader.finish().has_value();
  }

  struct Resume {
    enum class At : std::uint8_t { item, member, nothing } at = At::nothing;
    std::size_t place = k_none;
  };

  // After damage inside the items at `from`: the next whole download, or
  // the next member of the list, whichever comes first.
  // Where the download that failed at `failed` (none: unknown) showed which
  // it was, the stretch it stood in costs only it unless another began there.
  Resume resume_items(std::size_t from, std::size_t failed = k_none) {
    const std::size_t member = next_member(from);
    for (std::size_t at = text_.find('{', from); at != k_none && at < member; at = text_.find('{', at + 1)) {
      const auto end = scan_.value(at, k_item_depth);
      if (!end)
        continue;
      const std::size_t after = scan_.skip_space(*end);
      if (after < text_.size() && (text_[after] == ',' || text_[after] == ']') &&
          reads_as_item(text_.substr(at, *end - at))) {
        if (failed == k_none || other_item_before(failed, at))
          note_passed_over(from, at);
        return {Resume::At::item, at};
      }
    }
    // What stood between the damage and the next member is lost with it.
    // Where no member follows, the text after it is gone: downloads may
    // have stood there.
    if (failed == k_none || member == k_none || other_item_before(failed, member))
      lose_items();
    pieces_.outside_lost = true;
    if (member == k_none)
      return {};
    return {Resume::At::member, member};
  }

  // A stretch the reading passed over cost an item when one could have
  // begun in it.
  void note_passed_over(std::size_t from, std::size_t to) {
    if (text_.substr(from, to - from).find('{') != k_none)
      lose_items();
  }

  // The items array from its "[" at `at`; where the reading goes on: after
  // its "]" (kind item), at a member's key (kind member), or nowhere.
  Resume items(std::size_t at) {
    pieces_.items_seen = true;
    if (at >= text_.size() || text_[at] != '[') {
      damage(at);
      lose_items();
      return resume_outside(at);
    }
    ++at;
    bool value_next = true; // after "[" or a resumption: no comma stands before
    while (true) {
      at = scan_.skip_space(at);
      if (at >= text_.size()) {
        damage(at);
        lose_items();
        pieces_.outside_lost = true;
        return {};
      }
      if (text_[at] == ']')
        return {Resume::At::item, at + 1};
      if (!value_next) {
        if (text_[at] != ',') {
          damage(at);
          Resume resume = resume_items(at);
          if (resume.at != Resume::At::item)
            return resume;
          at = resume.place;
          value_next = true;
          continue;
        }
        at = scan_.skip_space(at + 1);
      }
      value_next = false;
      if (const auto end = scan_.value(at, k_item_depth)) {
        pieces_.items.push_back(text_.substr(at, *end - at));
        at = *end;
        continue;
      }
      damage(scan_.fault());
      ItemGap keys = keys_at(at);
      const bool known = keys.id || keys.url;
      lose_items(std::move(keys));
      Resume resume = resume_items(at + 1, known ? at : k_none);
      if (resume.at != Resume::At::item)
        return resume;
      at = resume.place;
      value_next = true;
    }
  }

  Resume resume_outside(std::size_t from) {
    pieces_.outside_lost = true;
    const std::size_t member = next_member(from);
    if (member == k_none)
      return {};
    return {Resume::At::member, member};
  }

  void keep_member(std::size_t index, std::string_view value) {
    if (!pieces_.members[index])
      pieces_.members[index] = value;
  }

  // Moves `at` to the form's next member, or ends the form: false where it
  // closes (with `close`) or where the text is cut off before it does.
  bool form_goes_on(std::size_t& at, char close) {
    at = scan_.skip_space(at);
    if (at >= text_.size()) {
      damage(at);
      pieces_.outside_lost = true;
      return false;
    }
    if (text_[at] != close)
      return true;
    const std::size_t end = scan_.skip_space(at + 1);
    if (end != text_.size())
      damage(end); // text after the list: nothing of it is the list's
    return false;
  }

  // The members after the "{" at `at - 1`.
  void object_form(std::size_t at) {
    bool key_next = true; // after "{" or a resumption: no comma stands before
    while (true) {
      if (!form_goes_on(at, '}'))
        return;
      if (!key_next) {
        if (text_[at] != ',') {
          damage(at);
          if (!resume_at_member(at, key_next))
            return;
          at = resumed_;
          continue;
        }
        at = scan_.skip_space(at + 1);
      }
      key_next = false;
      const auto key_end = scan_.string_at(at);
      std::size_t colon = key_end ? scan_.skip_space(*key_end) : k_none;
      if (!key_end || colon >= text_.size() || text_[colon] != ':') {
        damage(key_end ? colon : scan_.fault());
        if (!resume_at_member(at + 1, key_next))
          return;
        at = resumed_;
        continue;
      }
      const std::string_view key = text_.substr(at + 1, *key_end - at - 2);
      const std::size_t value = scan_.skip_space(colon + 1);
      const auto index = member_index(key);
      if (index == k_items_member && !pieces_.items_seen) {
        const Resume resume = items(value);
        if (resume.at == Resume::At::nothing)
          return;
        at = resume.place;
        key_next = resume.at == Resume::At::member;
        continue;
      }
      if (const auto end = scan_.value(value, 1)) {
        if (index && *index != k_items_member)
          keep_member(*index, text_.substr(value, *end - value));
        at = *end;
        continue;
      }
      damage(scan_.fault());
      keep_cut_member(index, value);
      if (!resume_at_member(value, key_next))
        return;
      at = resumed_;
    }
  }

  // The first line after `from` at the indentation of a container inside
  // `enclosing` others (its close, or what follows it), before the next
  // member of the list; else that member's place.
  std::size_t own_line(std::size_t from, std::size_t enclosing) const {
    const std::string own = "\n" + std::string(2 * enclosing, ' ');
    const std::size_t limit = next_member(from);
    for (std::size_t at = text_.find(own, from); at != k_none && at < limit; at = text_.find(own, at + 1))
      if (at + own.size() < text_.size() && text_[at + own.size()] != ' ')
        return at;
    return limit;
  }

  // Whether the container inside `enclosing` others closes on the writer's
  // next line at its indentation after `from`: nothing of it was lost past
  // that place.
  bool closes_after(std::size_t from, std::size_t enclosing, bool object) const {
    const std::size_t line = own_line(from, enclosing);
    const std::size_t first = line + 1 + 2 * enclosing;
    return line != k_none && first < text_.size() && text_[first] == (object ? '}' : ']');
  }

  // Where the writer began the next entry of a container inside
  // `enclosing` others after `from`: at its indentation, before the next
  // member of the list; or none.
  std::size_t next_entry(std::size_t from, std::size_t enclosing, bool object) const {
    const std::string start = "\n" + std::string(2 * (enclosing + 1), ' ');
    // Within the container: before the first line at its own indentation
    // (its close, or what follows it).
    const std::size_t limit = own_line(from, enclosing);
    for (std::size_t at = text_.find(start, from); at != k_none && at < limit;
         at = text_.find(start, at + 1)) {
      const std::size_t first = at + start.size();
      // An object's entries begin with a key; an array's with any value
      // (a line that closes an entry begins none).
      if (first < text_.size() &&
          (object ? text_[first] == '"' : text_[first] != ' ' && text_[first] != ']' && text_[first] != '}'))
        return first;
    }
    return k_none;
  }

  // The entries of the object or array at `from` that stand whole, closed
  // after the last of them; none where no container begins. An entry that
  // is not whole is passed over to the next one the writer began (with
  // `resume`), or ends the entries kept. With `keys`, an object's keys kept,
  // and where a value cut short is a list, the entries of it that stand
  // whole are kept too (and where it lost entries told in `cut_lists`).
  std::optional<std::string> whole_entries(std::size_t from, std::size_t enclosing, bool resume,
                                           std::vector<std::string>* keys,
                                           std::vector<CutSettingList>* cut_lists) {
    if (from >= text_.size() || (text_[from] != '{' && text_[from] != '['))
      return std::nullopt;
    const bool object = text_[from] == '{';
    std::string out(1, text_[from]);
    std::size_t at = scan_.skip_space(from + 1);
    auto add = [&](std::size_t entry, std::size_t end) {
      out += out.size() > 1 ? ", " : "";
      out.append(text_.substr(entry, end - entry));
    };
    // Past an entry that is not whole, at the next one: false where there is none.
    std::size_t kept = 0;
    // An entry that is not whole was lost here, after `kept` whole ones;
    // what still tells which it was stands at `value`, where known. Each
    // pass reads on at the next entry, so entries lost one after the other
    // are each told.
    auto lost_here = [&](std::size_t value) {
      if (lost_entries_) {
        lost_entries_->push_back(kept);
        if (lost_texts_)
          lost_texts_->push_back(leading_fields(value, enclosing + 1));
      }
    };
    auto pass_over = [&](std::size_t after, std::size_t value = k_none) {
      lost_here(value);
      const std::size_t next = resume ? next_entry(after, enclosing, object) : k_none;
      if (next == k_none) {
        closed_ = resume && closes_after(after, enclosing, object);
        return false;
      }
      at = next;
      passed_over_ = true;
      return true;
    };
    for (bool comma_next = false; at < text_.size();) {
      if (comma_next) {
        if (text_[at] == (object ? '}' : ']')) {
          closed_ = true;
          break;
        }
        if (text_[at] != ',') {
          if (!pass_over(at))
            break;
          comma_next = false;
          continue;
        }
        at = scan_.skip_space(at + 1);
      }
      comma_next = true;
      const std::size_t entry = at;
      std::string_view key;
      if (object) {
        const auto key_end = scan_.string_at(at);
        const std::size_t colon = key_end ? scan_.skip_space(*key_end) : k_none;
        if (!key_end || colon >= text_.size() || text_[colon] != ':') {
          if (!pass_over(entry + 1))
            break;
          comma_next = false;
          continue;
        }
        key = text_.substr(at + 1, *key_end - at - 2);
        at = scan_.skip_space(colon + 1);
      }
      const auto end = scan_.value(at, enclosing + 1);
      if (!end) {
        // (A key given twice keeps its first value: a later one is not
        // read into it.)
        if (keys && cut_lists && at < text_.size() && text_[at] == '[' &&
            std::ranges::find(*keys, key) == keys->end()) {
          // The entries of the list lost, and what tells each.
          CutSettingList cut{std::string(key), {}, {}, false};
          const auto outer_lost = std::exchange(lost_entries_, &cut.gaps);
          const auto outer_texts = std::exchange(lost_texts_, &cut.gap_texts);
          closed_ = false;
          auto inner = whole_entries(at, enclosing + 1, true, nullptr, nullptr);
          cut.cut_off = !closed_;
          closed_ = false;
          lost_entries_ = outer_lost;
          lost_texts_ = outer_texts;
          if (inner) {
            add(entry, at);
            out += *inner;
            keys->emplace_back(key);
            cut_lists->push_back(std::move(cut));
          }
        }
        if (!pass_over(at, at))
          break;
        comma_next = false;
        continue;
      }
      add(entry, *end);
      ++kept;
      if (keys)
        keys->emplace_back(key);
      at = scan_.skip_space(*end);
    }
    out += object ? '}' : ']';
    return out;
  }

  // The leading fields of the entry at `from` (inside `enclosing`
  // containers) that stand whole, closed after the last of them: what still
  // tells which entry it was. Empty where no container begins there.
  std::string leading_fields(std::size_t from, std::size_t enclosing) {
    if (from >= text_.size() || (text_[from] != '{' && text_[from] != '['))
      return {};
    const bool object = text_[from] == '{';
    std::string out(1, text_[from]);
    std::size_t at = scan_.skip_space(from + 1);
    while (at < text_.size()) {
      const std::size_t field = at;
      if (object) {
        const auto key_end = scan_.string_at(at);
        const std::size_t colon = key_end ? scan_.skip_space(*key_end) : k_none;
        if (!key_end || colon >= text_.size() || text_[colon] != ':')
          break;
        at = scan_.skip_space(colon + 1);
      }
      const auto end = scan_.value(at, enclosing + 1);
      if (!end)
        break;
      out += out.size() > 1 ? ", " : "";
      out.append(text_.substr(field, *end - field));
      at = scan_.skip_space(*end);
      if (at >= text_.size() || text_[at] != ',')
        break;
      at = scan_.skip_space(at + 1);
    }
    out += object ? '}' : ']';
    return out;
  }

  // A member cut short at `value`: of the settings and the queues, the
  // entries that stand whole are kept.
  void keep_cut_member(std::optional<std::size_t> index, std::size_t value) {
    if (!index || (*index != k_settings_member && *index != k_queues_member) || pieces_.members[*index])
      return;
    const bool settings = *index == k_settings_member;
    // The settings by their keys only: by place, a cut list cannot say
    // which settings it lost.
    if (settings && (value >= text_.size() || text_[value] != '{'))
      return;
    std::vector<std::string> keys;
    std::vector<CutSettingList> cut_lists;
    passed_over_ = false;
    lost_entries_ = settings ? nullptr : &pieces_.queues_lost_at;
    lost_texts_ = settings ? nullptr : &pieces_.queues_lost_texts;
    closed_ = false;
    auto closed = whole_entries(value, 1, true, settings ? &keys : nullptr, &cut_lists);
    if (!settings)
      pieces_.queues_closed = closed_;
    lost_entries_ = nullptr;
    lost_texts_ = nullptr;
    if (!closed)
      return;
    pieces_.broken_inside[*index] = passed_over_;
    pieces_.closed[*index] = std::move(*closed);
    pieces_.members[*index] = *pieces_.closed[*index];
    if (settings) {
      pieces_.settings_whole = std::move(keys);
      pieces_.settings_cut_lists = std::move(cut_lists);
    }
  }

  bool resume_at_member(std::size_t from, bool& key_next) {
    const Resume resume = resume_outside(from);
    if (resume.at == Resume::At::nothing)
      return false;
    resumed_ = resume.place;
    key_next = true;
    return true;
  }

  // The values after the "[" at `at - 1`, by their places.
  void array_form(std::size_t at) {
    for (std::size_t index = 0;; ++index) {
      if (!form_goes_on(at, ']'))
        return;
      if (index > 0) {
        if (text_[at] != ',') {
          damage(at);
          pieces_.outside_lost = true;
          return;
        }
        at = scan_.skip_space(at + 1);
      }
      if (index == k_items_member) {
        const Resume resume = items(at);
        if (resume.at != Resume::At::item) {
          pieces_.outside_lost = true;
          return;
        }
        at = resume.place;
        continue;
      }
      const auto end = scan_.value(at, 1);
      if (!end) {
        damage(scan_.fault());
        pieces_.outside_lost = true;
        return;
      }
      if (index < k_list_members.size())
        keep_member(index, text_.substr(at, *end - at));
      at = *end;
    }
  }

  std::string_view text_;
  Scanner scan_;
  Pieces pieces_;
  std::size_t resumed_ = 0;
  bool passed_over_ = false;                         // whole_entries read past an entry that was not whole
  std::vector<std::size_t>* lost_entries_ = nullptr; // where whole_entries records its losses
  std::vector<std::string>* lost_texts_ = nullptr;   // and what tells each lost entry
  bool closed_ = false;                              // whole_entries read on to the container's close
};

// The pieces put together as one list object.
std::string closed_text(const Pieces& pieces) {
  std::size_t size = 64;
  for (const auto& member : pieces.members)
    size += member ? member->size() + 32 : 0;
  for (std::string_view item : pieces.items)
    size += item.size() + 2;
  std::string out;
  out.reserve(size);
  out += "{\"next_id\": ";
  out += pieces.members[0] ? *pieces.members[0] : std::string_view("0");
  for (std::size_t i = 2; i < k_list_members.size(); ++i)
    if (pieces.members[i]) {
      out += ", \"";
      out += k_list_members[i];
      out += "\": ";
      out += *pieces.members[i];
    }
  out += ", \"items\": [";
  for (std::size_t i = 0; i < pieces.items.size(); ++i) {
    if (i > 0)
      out += ",\n";
    out += pieces.items[i];
  }
  out += "]}";
  return out;
}

} // namespace

std::optional<SalvagedList> salvage_list(std::string_view text) {
  std::size_t skipped = 0;
  if (text.starts_with(k_list_byte_order_mark)) {
    text.remove_prefix(k_list_byte_order_mark.size());
    skipped = k_list_byte_order_mark.size();
  }
  Salvage salvage(text);
  if (!salvage.run())
    return std::nullopt;
  Pieces& pieces = salvage.pieces();
  // A list without the member that holds its downloads was not written so:
  // its downloads, and every member it lacks, were lost with it.
  if (!pieces.items_seen) {
    pieces.items_lost = true;
    pieces.lost.push_back({0, std::nullopt, std::nullopt});
    pieces.outside_lost = true;
  }
  // Without a whole download, the settings or queues standing whole are
  // still worth what they hold.
  if (pieces.items.empty() && !pieces.members[k_settings_member] && !pieces.members[k_queues_member])
    return std::nullopt;
  // A member whose text is whole but which does not read as what it holds
  // is given up, the least needed first, until the rest reads.
  constexpr std::array k_given_up{std::size_t{2}, std::size_t{3}, std::size_t{5}, std::size_t{6},
                                  std::size_t{4}};
  std::array<bool, k_list_members.size()> given_up{};
  std::size_t next = 0;
  while (true) {
    if (auto read = read_list_keeping_items(closed_text(pieces))) {
      SalvagedList out;
      out.read = std::move(*read);
      out.damage_at = skipped + pieces.damage_at;
      out.items_whole = !pieces.items_lost && out.read.skipped.empty();
      // The places of the lost stretches among the downloads that read: an
      // item whose text is whole but does not read is one such place too.
      const auto& left_out = out.read.skipped;
      auto read_before = [&](std::size_t pieces_before) {
        std::size_t n = pieces_before;
        for (const auto& skip : left_out)
          if (skip.index < pieces_before)
            --n;
        return n;
      };
      for (const ItemGap& lost : pieces.lost)
        out.gaps.push_back({read_before(lost.before), lost.id, lost.url});
      for (const auto& skip : left_out)
        out.gaps.push_back({read_before(skip.index), skip.id, skip.url});
      const auto lost = [&](std::size_t index) {
        if (given_up[index] || (!pieces.members[index] && pieces.outside_lost))
          return true;
        return std::ranges::any_of(out.read.unread_members, [&](const auto& m) {
          return m.key == k_list_members[index] && !m.entries;
        });
      };
      out.settings_lost = lost(k_settings_member);
      out.queues_lost = lost(k_queues_member);
      out.settings_cut = !out.settings_lost && pieces.closed[k_settings_member].has_value();
      out.queues_cut = !out.queues_lost && pieces.closed[k_queues_member].has_value();
      out.settings_broken_inside = out.settings_cut && pieces.broken_inside[k_settings_member];
      out.queues_broken_inside = out.queues_cut && pieces.broken_inside[k_queues_member];
      if (out.queues_cut) {
        out.queue_gaps = pieces.queues_lost_at;
        out.queue_gap_texts = pieces.queues_lost_texts;
        out.queues_cut_off = !pieces.queues_closed;
      }
      if (out.settings_cut) {
        out.settings_whole = pieces.settings_whole;
        out.settings_cut_lists = pieces.settings_cut_lists;
      }
      out.layouts_lost = lost(2) || lost(3);
      // A version the damage took is not an old file's: no upgrade for it.
      if (lost(6))
        out.read.file.version = k_list_version;
      return out;
    }
    while (next < k_given_up.size() && !pieces.members[k_given_up[next]])
      ++next;
    if (next == k_given_up.size())
      return std::nullopt;
    pieces.members[k_given_up[next]].reset();
    given_up[k_given_up[next]] = true;
    ++next;
  }
}

} // namespace tov::store
