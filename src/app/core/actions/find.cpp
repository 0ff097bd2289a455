/*
 * Searches the ids of the current view in a ring from the selection's anchor and selects the first
 * match. find_next asks ids_in_view for the rows at each search, because its second search runs
 * after the view was switched to all downloads. The text is trimmed on use, so the query keeps
 * what was typed.
 */
#include "app/core/actions/find.hpp"

#include "app/core/actions/selection.hpp"
#include "app/core/app/app.hpp"
#include "base/text_case.hpp"
#include "base/url.hpp"
#include "base/white_space.hpp"
#include "i18n/i18n.hpp"
#include "i18n/placeholder.hpp"
#include "ipc/envelope.hpp"

namespace tov::list {
namespace {

bool place_matches(std::string_view place, std::string_view text, const FindQuery& query) {
  // `whole` compares the entire place, so "report" does not match "report.pdf".
  if (query.match_case)
    return query.whole ? place == text : place.find(text) != std::string_view::npos;
  auto lower_place = text::lower(place);
  auto lower_text = text::lower(text);
  return query.whole ? lower_place == lower_text : lower_place.find(lower_text) != std::string::npos;
}

} // namespace

bool can_find(const FindQuery& query) {
  return !text::trim(query.text).empty() && (query.in_name || query.in_description || query.in_site);
}

bool find_matches(const model::Item& item, const FindQuery& query) {
  auto text = text::trim(query.text);
  if (text.empty())
    return false;
  if (query.in_name && place_matches(item.file_name, text, query))
    return true;
  if (query.in_description && place_matches(item.description, text, query))
    return true;
  if (!query.in_site)
    return false;
  if (place_matches(item.url, text, query))
    return true;
  if (auto address = url::Url::parse(item.url))
    if (auto host = address->host_str(); host && place_matches(*host, text, query))
      return true;
  // Without a request in the runtime part the referer isn't searched.
  const auto& request = item.runtime.request;
  return request && request->referer && place_matches(*request->referer, text, query);
}

std::optional<std::size_t> next_match(std::span<const std::uint64_t> ids, std::optional<std::uint64_t> focus,
                                      const std::function<const model::Item*(std::uint64_t)>& lookup,
                                      const FindQuery& query) {
  if (ids.empty())
    return std::nullopt;
  std::size_t start = 0;
  if (focus)
    if (auto at = std::ranges::find(ids, *focus); at != ids.end())
      start = static_cast<std::size_t>(at - ids.begin()) + 1;
  // With ids 5, 7, 9 and focus 7, start is 2 and the visits are 9, 5, 7. With focus 9 it is 3,
  // which the modulo brings back to 0.
  for (std::size_t step = 0; step < ids.size(); ++step) {
    auto index = (start + step) % ids.size();
    if (const auto* item = lookup(ids[index]); item && find_matches(*item, query))
      return index;
  }
  return std::nullopt;
}

FindOutcome find_next(app::App& app, const FindQuery& query, const IdsInView& ids_in_view) {
  auto lookup = [&app](std::uint64_t id) { return static_cast<const app::App&>(app).find(id); };
  auto search = [&]() -> FindOutcome {
    auto ids = ids_in_view(app);
    if (auto index = next_match(ids, app.selection.anchor, lookup, query)) {
      select_only(app.selection, ids[*index]);
      app.reveal_in_list = ids[*index];
      return {ids[*index], *index};
    }
    return {};
  };
  if (auto found = search(); found.id)
    return found;
  // An unset view counts as all downloads, where a second search would only repeat the first. The
  // switch stays even when nothing is found.
  if (app.settings.view.value_or(settings::DownloadsView::all()) != settings::DownloadsView::all()) {
    app.settings.view = settings::DownloadsView::all();
    app.list_dirty = true;
    if (auto found = search(); found.id)
      return found;
  }
  show_notice(app, app::Notice{std::string(i18n::tr("Find file")),
                               i18n::format_named(i18n::tr("Cannot find \"{text}\""),
                                                  {{"text", text::trim(query.text)}})});
  return {};
}

} // namespace tov::list
