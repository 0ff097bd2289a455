/*
 * Reads and writes the downloads view as JSON, either as a bare name or as an object whose single
 * key names the kind and whose value depends on it. Reading turns the name into a kind first and
 * then lets the kind choose how the value is read; writing goes the opposite way through the same
 * name table. Failures on reading are returned as errors, while writing reports them through the
 * writer.
 */
#include "app/settings/fields.hpp"

namespace tov::json {
namespace {

using settings::DownloadsView;
using Kind = DownloadsView::Kind;

constexpr std::array<std::pair<Kind, std::string_view>, 5> k_view_names{{
    {Kind::all, "All"},
    {Kind::cat, "Cat"},
    {Kind::unfinished, "Unfinished"},
    {Kind::finished, "Finished"},
    {Kind::queue, "Queue"},
}};

// Used only for the error about an unknown name; a new kind has to be added here as well as in
// k_view_names.
constexpr std::array<std::string_view, 5> k_view_name_list{"All", "Cat", "Unfinished", "Finished", "Queue"};

std::string_view view_name(Kind kind) {
  for (const auto& [known, name] : k_view_names)
    if (known == kind)
      return name;
  return {};
}

Result<Kind> view_kind(const Reader& reader, std::string_view name) {
  for (const auto& [kind, known] : k_view_names)
    if (name == known)
      return kind;
  return std::unexpected(reader.error_after_last(unknown_variant(name, k_view_name_list)));
}

// The value under a variant's name, the reader standing on it.
Result<DownloadsView> view_payload(Reader& reader, Kind kind) {
  switch (kind) {
  case Kind::all:
    TRY(reader.read_null("unit"));
    return DownloadsView::all();
  case Kind::cat:
    return DownloadsView::cat(TRY(model::read_category_json(reader)));
  case Kind::unfinished:
    return DownloadsView::unfinished(TRY(read_from<std::optional<model::Category>>(reader)));
  case Kind::finished:
    return DownloadsView::finished(TRY(read_from<std::optional<model::Category>>(reader)));
  case Kind::queue:
    return DownloadsView::queue_at(TRY(read_from<std::uint64_t>(reader)));
  }
  // Reached only by a kind outside the enumerators, which view_kind does not return.
  return std::unexpected(reader.error_after_last("unknown view"));
}

} // namespace

Result<DownloadsView> Codec<DownloadsView>::read(Reader& reader) {
  switch (reader.peek()) {
  case Next::string: {
    std::string_view name = TRY(reader.read_string());
    Kind kind = TRY(view_kind(reader, name));
    if (kind != Kind::all)
      return std::unexpected(reader.error_after_last("invalid type: unit variant, expected newtype variant"));
    return DownloadsView::all();
  }
  case Next::object: {
    TRY(reader.begin_object("enum DownloadsView"));
    std::optional<std::string_view> key = TRY(reader.next_key());
    if (!key)
      return std::unexpected(reader.invalid_value("map", "map with a single key"));
    Kind kind = TRY(view_kind(reader, *key));
    DownloadsView view = TRY(view_payload(reader, kind));
    // Asking for another key is what proves the object has ended. A second key is refused even if
    // it repeats the first, as in {"Queue": 2, "Queue": 2}.
    if (TRY(reader.next_key()))
      return std::unexpected(reader.invalid_value("map", "map with a single key"));
    return view;
  }
  default:
    return std::unexpected(reader.invalid_type("enum DownloadsView"));
  }
}

void Codec<DownloadsView>::write(Writer& writer, const DownloadsView& view) {
  // This kind has no value and is written as a bare string, so it must leave before the object is
  // opened.
  if (view.kind == Kind::all) {
    writer.string(view_name(Kind::all));
    return;
  }
  writer.begin_object();
  writer.key(view_name(view.kind));
  switch (view.kind) {
  case Kind::cat:
    // A view of one category without its category cannot be read back.
    if (view.category)
      model::write_category_json(writer, *view.category);
    else
      writer.fail("a category view without its category");
    break;
  case Kind::unfinished:
  case Kind::finished:
    write_to(writer, view.category);
    break;
  case Kind::queue:
    // queue_at(2) comes out as {"Queue": 2}.
    writer.integer(view.queue);
    break;
  case Kind::all:
    break;
  }
  writer.end_object();
}

} // namespace tov::json
