/*
 * Reads and writes the regional format record, filling what a stored record leaves out from the
 * computer's own format. Reading goes through an intermediate record whose optional members tell a
 * missing key from a stored false or zero, and the two sources are merged afterwards. Writing puts
 * out all four values, so a written record reads back without detection.
 */
#include "app/settings/regional.hpp"

#include <optional>

namespace tov::json {
namespace {

// A value that is present when its key is: null is no value here.
template <class T> struct Given {
  static Result<std::optional<T>> read(Reader& reader) {
    T value = TRY(Codec<T>::read(reader));
    return std::optional<T>(std::move(value));
  }
  static void write(Writer& writer, const std::optional<T>& value) {
    if (value)
      Codec<T>::write(writer, *value);
  }
};

// What a stored record gave, before the computer's format fills the rest.
struct StoredRegional {
  bool custom = false;
  std::optional<regional::DateOrder> order;
  std::optional<bool> clock24;
  std::optional<std::uint8_t> week_start;
};

} // namespace

// The order of these fields is also the order of the values in the array form, so moving one
// changes how stored arrays are read.
template <> struct Describe<StoredRegional> {
  static constexpr std::string_view name = "Regional";
  static constexpr auto fields = std::tuple{
      json::field("custom", &StoredRegional::custom).or_default(),
      json::field("order", &StoredRegional::order).codec<Given<regional::DateOrder>>().or_default(),
      json::field("clock24", &StoredRegional::clock24).codec<Given<bool>>().or_default(),
      json::field("week_start", &StoredRegional::week_start).codec<Given<std::uint8_t>>().or_default(),
  };
};

Result<regional::Regional> Codec<regional::Regional>::read(Reader& reader) {
  StoredRegional stored = TRY(read_from<StoredRegional>(reader));
  regional::Regional out;
  // Detection is skipped when all three values are stored. With only order "dmy" given, clock24
  // and week_start come from the computer, and custom is false whatever detection returned.
  if (!stored.order || !stored.clock24 || !stored.week_start)
    out = regional::detect_system_format();
  out.custom = stored.custom;
  out.order = stored.order.value_or(out.order);
  out.clock24 = stored.clock24.value_or(out.clock24);
  out.week_start = stored.week_start.value_or(out.week_start);
  return out;
}

void Codec<regional::Regional>::write(Writer& writer, const regional::Regional& value) {
  writer.begin_object();
  writer.key("custom");
  writer.boolean(value.custom);
  writer.key("order");
  write_to(writer, value.order);
  writer.key("clock24");
  writer.boolean(value.clock24);
  writer.key("week_start");
  writer.integer(value.week_start);
  writer.end_object();
}

} // namespace tov::json
