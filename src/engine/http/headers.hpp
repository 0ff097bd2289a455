#pragma once
// Header fields of a request or an answer: an ordered list of (name, value)
// pairs in which a name may appear several times. Names compare without ASCII
// letter case; values are raw bytes as sent or received.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tov::http {

struct HeaderField {
  std::string name;
  std::string value;
  friend bool operator==(const HeaderField&, const HeaderField&) = default;
};

class HeaderMap {
public:
  HeaderMap() = default;
  HeaderMap(std::initializer_list<HeaderField> fields) : fields_(fields) {}
  explicit HeaderMap(std::vector<HeaderField> fields) : fields_(std::move(fields)) {}

  // The first value of `name`, if any.
  std::optional<std::string_view> get(std::string_view name) const;
  // Every value of `name`, in order.
  std::vector<std::string_view> get_all(std::string_view name) const;
  bool contains(std::string_view name) const { return get(name).has_value(); }

  // Adds a value after those present.
  void append(std::string name, std::string value);
  // Replaces every value of `name` by this one.
  void set(std::string name, std::string value);
  // Removes every value of `name`; tells how many went.
  std::size_t remove(std::string_view name);

  const std::vector<HeaderField>& fields() const { return fields_; }
  bool empty() const { return fields_.empty(); }
  std::size_t size() const { return fields_.size(); }
  auto begin() const { return fields_.begin(); }
  auto end() const { return fields_.end(); }

  friend bool operator==(const HeaderMap&, const HeaderMap&) = default;

private:
  std::vector<HeaderField> fields_;
};

// A field name is a token of RFC 9110: visible ASCII without separators.
bool is_valid_header_name(std::string_view name);
// A field value holds tabs and bytes from 32 up, DEL excepted: no control
// character, above all no CR or LF, which would end the field and let the
// value smuggle in fields or requests of its own.
bool is_valid_header_value(std::string_view value);

// Removes spaces and tabs at both ends.
std::string_view trim_ows(std::string_view text);

} // namespace tov::http
