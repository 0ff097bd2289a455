/*
 * Writes a view as a short text chosen by its kind, with its category or queue number in
 * parentheses where the kind has one.
 */
#include "app/settings/downloads_view.hpp"

#include <fmt/format.h>

#include "app/model/category_text.hpp"

namespace tov::settings {
namespace {

std::string optional_form(const std::optional<model::Category>& category) {
  return category ? fmt::format("Some({})", model::text_form(*category)) : std::string("None");
}

} // namespace

std::string text_form(const DownloadsView& view) {
  using Kind = DownloadsView::Kind;
  switch (view.kind) {
  case Kind::all:
    return "All";
  case Kind::cat:
    // A view of this kind without a category prints the default one, so the text alone does not
    // reveal that it was missing.
    return fmt::format("Cat({})", model::text_form(view.category.value_or(model::Category{})));
  case Kind::unfinished:
    return fmt::format("Unfinished({})", optional_form(view.category));
  case Kind::finished:
    return fmt::format("Finished({})", optional_form(view.category));
  case Kind::queue:
    return fmt::format("Queue({})", view.queue);
  }
  return {};
}

} // namespace tov::settings
