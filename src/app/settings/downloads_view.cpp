#include "app/settings/downloads_view.hpp"

#include <fmt/format.h>

#include "app/model/category_text.hpp"

namespace tov::settings {
namespace {

std::string optional_form(const std::optional<model::Category>& category) {
  return category ? fmt::format("Some({})", model::text_form(*category)) : std::string("None");
}

struct Form {
  std::string operator()(const view::All&) const { return "All"; }
  std::string operator()(const view::Cat& v) const {
    return fmt::format("Cat({})", model::text_form(v.category));
  }
  std::string operator()(const view::Unfinished& v) const {
    return fmt::format("Unfinished({})", optional_form(v.category));
  }
  std::string operator()(const view::Finished& v) const {
    return fmt::format("Finished({})", optional_form(v.category));
  }
  std::string operator()(const view::Queue& v) const { return fmt::format("Queue({})", v.position); }
};

} // namespace

std::string text_form(const DownloadsView& view) {
  return std::visit(Form{}, view);
}

} // namespace tov::settings
