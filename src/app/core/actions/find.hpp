#pragma once
// Finding the next download that matches the Find window's query: in the
// rows in view, after the focused download and wrapping round to it; when
// nothing in view matches, in every download.
//
// Threads: the application object's owner.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/model/item.hpp"

namespace tov::app {
struct App;
} // namespace tov::app

namespace tov::list {

// The Find window's last search.
struct FindQuery {
  std::string text;
  bool in_name = true;         // "File name or part of the name"
  bool in_description = false; // "Description or part of the description"
  bool in_site = false;        // "Site name/Download link/Parent web page/Referer"
  bool match_case = false;     // "Match case"
  bool whole = false;          // "Match whole string only"
  friend bool operator==(const FindQuery&, const FindQuery&) = default;
};

// The Find window's state while it is open: the query being edited, and
// whether the text field was given the focus in this opening.
struct FindState {
  FindQuery query;
  bool focus_given = false;
};

// Whether the text, trimmed, is not empty and at least one place is ticked.
bool can_find(const FindQuery& query);

// Whether a switched-on place of the download holds the trimmed text (or
// equals it, with `whole`); an empty text matches nothing.
bool find_matches(const model::Item& item, const FindQuery& query);

// The position in `ids` of the next match: from just after the focused id
// when it is there, else from the first, each id once, the focused last.
std::optional<std::size_t> next_match(std::span<const std::uint64_t> ids, std::optional<std::uint64_t> focus,
                                      const std::function<const model::Item*(std::uint64_t)>& lookup,
                                      const FindQuery& query);

// What a find did: the download found and its row in the view then shown
// (the list scrolls to it), or none after a notice.
struct FindOutcome {
  std::optional<std::uint64_t> id;
  std::optional<std::size_t> row;
  friend bool operator==(const FindOutcome&, const FindOutcome&) = default;
};
using IdsInView = std::function<std::vector<std::uint64_t>(const app::App&)>;

// Searches the view (`ids_in_view`); without a match switches the view to
// All Downloads and searches again. A match becomes the only selection;
// otherwise the notice "Find file" says "Cannot find "{text}"".
FindOutcome find_next(app::App& app, const FindQuery& query, const IdsInView& ids_in_view);

} // namespace tov::list
