/*
 * Links become rows, each row points at its package by index, and everything the window shows or
 * hands over is worked out anew from those two lists. New links are grouped by a key and given a
 * folder and extraction setting; checks are then marked as started, and their outcomes come back
 * through a slot that each row shares with its task. An outcome can rename a row, which makes its
 * package work out its targets again. The shown-row rule is shared by the display, the counts and
 * the jobs, so a hidden web page is neither counted nor handed over.
 */
#include "app/dialogs/grabber/model.hpp"

#include <algorithm>
#include <array>
#include <map>

#include <fmt/format.h>

#include "app/core/extract/extract_queue.hpp"
#include "app/model/category_lookup.hpp"
#include "base/text_case.hpp"
#include "base/white_space.hpp"
#include "engine/download/content_disposition.hpp"
#include "engine/download/naming.hpp"
#include "extract/volumes.hpp"
#include "i18n/i18n.hpp"
#include "i18n/number.hpp"
#include "i18n/placeholder.hpp"

namespace tov::dialogs::grabber {
namespace {

// Without a '#', find gives npos and substr then returns the whole text.
std::string without_fragment(const url::Url& address) {
  const std::string& text = address.serialize();
  return text.substr(0, text.find('#'));
}

std::string host_of(const url::Url& address) {
  return text::ascii_lower(address.host_str().value_or(""));
}

// Called once, when a package is made, so the translated names are stored in the language in use
// at that moment.
std::string package_name(const PackageKey& key) {
  switch (key.kind) {
  case PackageKey::Kind::volume:
  case PackageKey::Kind::page:
    return key.text;
  case PackageKey::Kind::various:
    return std::string(i18n::tr("Various files"));
  case PackageKey::Kind::already_in_list:
    return std::string(i18n::tr("Already in the list"));
  }
  return key.text;
}

} // namespace

LinkEntry from_list_entry(const app::ListEntry& entry) {
  return {.url = entry.address,
          .referer = entry.referer,
          .cookies = entry.cookie,
          .user_agent = entry.user_agent,
          .private_ = entry.private_};
}

// Volume names are compared without regard to case, so "Photos" and "photos" on one host join one
// package, while page paths keep their case. The hosts need no folding here because package_key
// stores them in lower case.
bool same_key(const PackageKey& a, const PackageKey& b) {
  if (a.kind != b.kind)
    return false;
  if (a.kind == PackageKey::Kind::volume)
    return a.host == b.host && text::ascii_lower(a.text) == text::ascii_lower(b.text);
  if (a.kind == PackageKey::Kind::page)
    return a.text == b.text;
  // The remaining kinds carry no text to compare, so there is at most one package of each.
  return true;
}

// The texts are translated here except for a failed check, whose sentence is passed on as the
// check delivered it.
std::string check_text(const RowCheck& check) {
  switch (check.kind) {
  case RowCheck::Kind::not_checked:
    return {};
  case RowCheck::Kind::checking:
    return std::string(i18n::tr("Checking..."));
  case RowCheck::Kind::online:
    return std::string(i18n::tr("Online"));
  case RowCheck::Kind::offline:
    return i18n::format_named(i18n::tr("Offline ({status})"), {{"status", std::to_string(check.status)}});
  case RowCheck::Kind::needs_login:
    return std::string(i18n::tr("Needs a login"));
  case RowCheck::Kind::busy:
    return std::string(i18n::tr("Busy, try later"));
  case RowCheck::Kind::failed:
    return check.text;
  }
  return {};
}

bool same_address(const url::Url& a, const url::Url& b) {
  return without_fragment(a) == without_fragment(b);
}

// The file name is tried before the referer, so the volumes of one set stay together even when
// they were found on different pages. A referer that does not parse or has no host falls through
// to the "various" key.
PackageKey package_key(const url::Url& address, std::string_view file_name,
                       const std::optional<std::string>& referer) {
  if (auto set = extract::volumes::volume_set(file_name))
    return {.kind = PackageKey::Kind::volume, .host = host_of(address), .text = set->base};
  if (referer)
    if (auto page = url::Url::parse(*referer); page && page->has_host() && page->host_str()) {
      std::string_view path = page->path();
      while (path.ends_with('/'))
        path.remove_suffix(1);
      return {.kind = PackageKey::Kind::page, .text = host_of(*page) + std::string(path)};
    }
  return {.kind = PackageKey::Kind::various};
}

// Returns the index that rows store as their package. Packages are only appended here; removing or
// reordering them would leave the rows pointing at the wrong ones.
std::size_t package_for_key(GrabberState& state, const PackageKey& key) {
  for (std::size_t i = 0; i < state.packages.size(); ++i)
    if (same_key(state.packages[i].key, key))
      return i;
  GrabberPackage made;
  made.name = package_name(key);
  made.key = key;
  made.delete_after = state.default_delete_after;
  state.packages.push_back(std::move(made));
  return state.packages.size() - 1;
}

// Reads all rows of the package, hidden and unticked ones too, so ticking a row does not move its
// folder. The index must be valid, as at() throws otherwise.
void update_targets(GrabberState& state, std::size_t package) {
  GrabberPackage& target = state.packages.at(package);
  std::optional<model::Category> common;
  bool mixed = false;
  bool any_archive = false;
  bool any_row = false;
  for (const GrabberRow& row : state.rows) {
    if (row.package != package)
      continue;
    const model::Category category = model::category_for_file(row.file_name);
    // The first row sets the category the others are compared with; any_row also guards the
    // dereference of the still empty optional.
    if (!any_row)
      common = category;
    else if (!(*common == category))
      mixed = true;
    any_row = true;
    any_archive = any_archive || extractq::is_archive(row.file_name);
  }
  // Rows of different categories leave the folder empty, as no single category folder fits them
  // all.
  std::string folder;
  if (!mixed)
    folder =
        model::category_folder(common.value_or(model::Category{}), state.folders.base, state.folders.dirs)
            .string();
  // The edited flags are independent: a folder typed by hand stays, while extraction still follows
  // the file names, and the other way round.
  if (!target.folder_edited)
    target.folder = std::move(folder);
  if (!target.extract_edited)
    target.extract = any_archive;
}

// Only the part after the last dot counts, in any case: "Index.HTML" is a page, "index.html.zip"
// is not, and a name without a dot is not.
bool is_web_page(std::string_view file_name) {
  const std::size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos)
    return false;
  static constexpr std::array<std::string_view, 9> pages{"shtml", "xhtml", "html", "aspx", "htm",
                                                         "php",   "asp",   "jsp",  "cgi"};
  const std::string extension = text::ascii_lower(file_name.substr(dot + 1));
  return std::ranges::find(pages, extension) != pages.end();
}

bool shown(const GrabberState& state, const GrabberRow& row) {
  return !state.hide_web_pages || !is_web_page(row.file_name);
}

// Gives packages in their order, each followed by its rows in list order. The index of an entry
// points into packages for a package row and into rows for a link row, so is_package must be
// looked at first.
std::vector<DisplayRow> display_rows(const GrabberState& state) {
  std::vector<std::vector<std::size_t>> by_package(state.packages.size());
  for (std::size_t i = 0; i < state.rows.size(); ++i)
    if (shown(state, state.rows[i]) && state.rows[i].package < by_package.size())
      by_package[state.rows[i].package].push_back(i);
  std::vector<DisplayRow> out;
  for (std::size_t p = 0; p < by_package.size(); ++p) {
    // A package whose rows are all hidden gets no heading either.
    if (by_package[p].empty())
      continue;
    out.push_back({true, p});
    if (state.packages[p].expanded)
      for (std::size_t row : by_package[p])
        out.push_back({false, row});
  }
  return out;
}

// Rows of a collapsed package still count, since only the web page filter is asked.
std::pair<std::size_t, std::size_t> package_counts(const GrabberState& state, std::size_t package) {
  std::size_t checked = 0, all = 0;
  for (const GrabberRow& row : state.rows)
    if (row.package == package && shown(state, row)) {
      ++all;
      checked += row.checked ? 1 : 0;
    }
  return {checked, all};
}

std::pair<std::size_t, std::size_t> counts(const GrabberState& state) {
  std::size_t checked = 0, all = 0;
  for (const GrabberRow& row : state.rows)
    if (shown(state, row)) {
      ++all;
      checked += row.checked ? 1 : 0;
    }
  return {checked, all};
}

void append_source(GrabberState& state, std::string_view label) {
  if (label.empty())
    return;
  std::string_view rest = state.source;
  while (!rest.empty()) {
    const std::size_t comma = rest.find(", ");
    // Compares whole labels, not parts of them: with "Clipboard, Browser" a new "Browser" is
    // dropped, but "Brow" would be added.
    if (rest.substr(0, comma) == label)
      return;
    rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 2);
  }
  state.source = state.source.empty() ? std::string(label) : state.source + ", " + std::string(label);
}

void add_links(GrabberState& state, std::span<const LinkEntry> links, std::string_view label,
               const InList& in_list) {
  for (const LinkEntry& link : links) {
    auto address = url::Url::parse(text::trim(link.url));
    if (!address)
      continue;
    // Rows added earlier in this same call are compared too, so a link repeated within one batch
    // is added once.
    if (std::ranges::any_of(state.rows,
                            [&](const GrabberRow& row) { return same_address(row.address, *address); }))
      continue;
    std::string name = naming::safe_file_name(naming::content_disposition_name(std::nullopt, *address));
    const bool listed = in_list && in_list(address->serialize());
    // A listed link goes to the shared package for such links whatever its name or page. It starts
    // unticked, and start_checks passes over it.
    const PackageKey key = listed ? PackageKey{.kind = PackageKey::Kind::already_in_list}
                                  : package_key(*address, name, link.referer);
    // The key and package are worked out before the address and name are moved into the row below.
    const std::size_t package = package_for_key(state, key);
    GrabberRow row{.size = std::nullopt,
                   .link = link,
                   .address = std::move(*address),
                   .file_name = std::move(name),
                   .check = {},
                   .package = package,
                   .check_slot = nullptr,
                   .checked = !listed,
                   .already_in_list = listed};
    state.rows.push_back(std::move(row));
    // Has to follow the push_back, because the targets are computed from the rows in the state.
    update_targets(state, package);
  }
  // The label is added even when every link was dropped.
  append_source(state, label);
}

// Marks rows and gives them an empty slot but runs nothing itself. The caller has to run a check
// for each returned index, or the row stays "checking" and keeps its place in the limits.
std::vector<std::size_t> start_checks(GrabberState& state) {
  std::map<std::string, std::size_t> per_host;
  std::size_t running = 0;
  for (const GrabberRow& row : state.rows)
    if (row.check.kind == RowCheck::Kind::checking) {
      ++running;
      ++per_host[std::string(row.address.host_str().value_or(""))];
    }
  std::vector<std::size_t> started;
  for (std::size_t i = 0; i < state.rows.size() && running < k_most_checks; ++i) {
    GrabberRow& row = state.rows[i];
    if (row.check.kind != RowCheck::Kind::not_checked || row.already_in_list)
      continue;
    std::size_t& on_host = per_host[std::string(row.address.host_str().value_or(""))];
    // A full host is skipped rather than ending the loop, so later hosts get their turn. With six
    // new rows on one host followed by five on another, four of each start.
    if (on_host >= k_most_checks_per_host)
      continue;
    ++on_host;
    ++running;
    row.check = {.kind = RowCheck::Kind::checking};
    row.check_slot = std::make_shared<app::LinkCheckSlot>();
    started.push_back(i);
  }
  return started;
}

// Only "gone" takes the tick away; a row that needs a login, is busy or failed keeps it and can
// still be added.
void take_outcome(GrabberState& state, std::size_t index, const app::LinkCheck& outcome) {
  GrabberRow& row = state.rows.at(index);
  using Kind = app::LinkCheck::Kind;
  switch (outcome.kind) {
  case Kind::answer: {
    row.size = outcome.size;
    row.check = {.kind = RowCheck::Kind::online};
    // An answer without a name keeps the row's (the safe form of nothing
    // is a made-up name).
    std::string name = outcome.name.empty() ? std::string() : naming::safe_file_name(outcome.name);
    // A new name can change the category and whether the row is an archive, hence the new targets.
    // The row stays in its package, as the key is not worked out again.
    if (!name.empty() && name != row.file_name) {
      row.file_name = std::move(name);
      update_targets(state, row.package);
    }
    return;
  }
  case Kind::gone:
    row.check = {.kind = RowCheck::Kind::offline, .status = outcome.status};
    row.checked = false;
    return;
  case Kind::needs_login:
    row.check = {.kind = RowCheck::Kind::needs_login};
    return;
  case Kind::busy:
    row.check = {.kind = RowCheck::Kind::busy};
    return;
  case Kind::error:
    row.check = {.kind = RowCheck::Kind::failed, .text = outcome.sentence};
    return;
  }
}

// The result tells only whether a started check is outstanding; rows still waiting to be started
// do not count.
bool collect_outcomes(GrabberState& state) {
  bool still = false;
  for (std::size_t i = 0; i < state.rows.size(); ++i) {
    // This copy keeps the slot and its mutex alive after the row's own pointer is reset below.
    std::shared_ptr<app::LinkCheckSlot> slot = state.rows[i].check_slot;
    if (!slot)
      continue;
    std::optional<app::LinkCheck> outcome;
    {
      // The lock covers only the exchange, so the checking task never waits while the outcome is
      // worked into the row.
      std::lock_guard lock(slot->mutex);
      outcome = std::exchange(slot->value, std::nullopt);
    }
    if (!outcome) {
      still = true;
      continue;
    }
    state.rows[i].check_slot.reset();
    take_outcome(state, i, *outcome);
  }
  return still;
}

// Uses the same tick and shown tests as the counts, so the two agree. A package with nothing
// ticked gives no job.
std::vector<GrabberPackageJob> package_jobs(const GrabberState& state) {
  std::vector<GrabberPackageJob> jobs;
  for (std::size_t p = 0; p < state.packages.size(); ++p) {
    const GrabberPackage& package = state.packages[p];
    // An empty password is handed over as none, and delete_after counts only together with
    // extraction, whatever the package has stored.
    GrabberPackageJob job{.name = package.name,
                          .files = {},
                          .folder = std::string(text::trim(package.folder)),
                          .password = package.password.empty() ? std::nullopt
                                                               : std::optional<std::string>(package.password),
                          .extract = package.extract,
                          .delete_after = package.extract && package.delete_after};
    for (const GrabberRow& row : state.rows)
      if (row.package == p && row.checked && shown(state, row))
        job.files.push_back({row.link, row.file_name, row.size});
    if (!job.files.empty())
      jobs.push_back(std::move(job));
  }
  return jobs;
}

// Ticks offline rows and those already in the list as well; only hidden web pages are held back.
void check_all(GrabberState& state, bool on) {
  for (GrabberRow& row : state.rows)
    row.checked = on && !(state.hide_web_pages && is_web_page(row.file_name));
}

void sample_links(GrabberState& state) {
  struct Sample {
    const char* url;
    std::uint64_t size;
  };
  static constexpr std::array<Sample, 6> k_samples{{
      {"https://files.example.com/archive/holiday-photos.part1.rar", 104'857'600},
      {"https://files.example.com/archive/holiday-photos.part2.rar", 104'857'600},
      {"https://files.example.com/archive/holiday-photos.part3.rar", 37'748'736},
      {"https://docs.example.org/manuals/user-guide.pdf", 2'411'724},
      {"https://downloads.example.net/setup/installer-2.4.1.exe", 58'720'256},
      {"https://www.example.org/downloads/index.html", 18'432},
  }};
  std::vector<LinkEntry> links;
  for (const Sample& sample : k_samples)
    links.push_back({.url = sample.url, .referer = "https://www.example.org/downloads/"});
  const std::size_t first = state.rows.size();
  // Goes through the normal adding, so repeated samples are dropped and the grouping is the real
  // one: the PDF, the installer and the index page share the package of their referer.
  add_links(state, links, "Links from the browser", nullptr);
  for (std::size_t at = first; at < state.rows.size(); ++at)
    for (const Sample& sample : k_samples)
      if (state.rows[at].link.url == sample.url) {
        state.rows[at].size = sample.size;
        // Being marked online also keeps start_checks from sending requests to the example hosts.
        state.rows[at].check = {.kind = RowCheck::Kind::online};
      }
}

// The names are built in the order of the display rows, so the match is an index into those rows,
// as the focus is. They are lowered to match the lower-case typed text.
std::optional<std::size_t> typed_row(const GrabberState& state, const std::vector<DisplayRow>& rows,
                                     std::string_view typed) {
  std::vector<std::string> names;
  names.reserve(rows.size());
  for (const DisplayRow& row : rows)
    names.push_back(
        text::lower(row.is_package ? state.packages[row.index].name : state.rows[row.index].file_name));
  return winui::type_ahead_match(names, state.view.focused, typed);
}

std::size_t page_step(std::optional<std::size_t> focused, std::size_t first, std::size_t in_view,
                      std::size_t count, bool down) {
  const std::size_t last = count == 0 ? 0 : count - 1;
  // At least one row in view keeps first + view - 1 from wrapping below zero and makes each page
  // move by something.
  const std::size_t view = std::max<std::size_t>(in_view, 1);
  first = std::min(first, last);
  if (down) {
    // With 20 rows, 6 in view and first at 5, the bottom is 10; pressing again with the focus on
    // 10 gives 16. Near the end the result stops at 19.
    const std::size_t bottom = std::min(first + view - 1, last);
    return focused == bottom ? std::min(bottom + view, last) : bottom;
  }
  // With first at 5 and 6 in view, the focus goes to 5, and from 5 to 0, since 5 - 6 would wrap.
  // No focus equals no row, so it takes the first step.
  return focused == first ? (first >= view ? first - view : 0) : first;
}

} // namespace tov::dialogs::grabber
