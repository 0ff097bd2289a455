/*
 * Turns an address with one "*" into a series of addresses, and holds the rules for the fields and
 * names around it. expand_pattern checks the pattern, gets the texts for the star from values_of
 * and hands prefix, texts and suffix to app::batch_addresses. A failed check travels as the string
 * side of BatchOutcome, which addresses_of and preview turn into an empty list and empty names.
 * refresh_expansion stores the outcome in the BatchState beside the inputs it came from, so equal
 * inputs are not expanded twice.
 */
#include "app/dialogs/batch/model.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "app/core/actions/address_list.hpp"
#include "app/core/actions/pick_lists.hpp"
#include "app/core/app/site_login.hpp"
#include "app/model/address.hpp"
#include "base/decimal.hpp"
#include "base/white_space.hpp"
#include "engine/download/content_disposition.hpp"
#include "engine/download/job.hpp"
#include "ipc/add_rules.hpp"

namespace tov::dialogs::batch {
namespace {

constexpr std::string_view k_no_star = "Put a * in the address where the numbers or letters go";
constexpr std::string_view k_two_stars = "Use one * only";
constexpr std::string_view k_no_numbers = "Type a number in From and in To";
constexpr std::string_view k_no_letters = "Type a letter in From and in To";
constexpr std::string_view k_backwards = "From must come before To";
// The 100,000 is k_most_addresses written out, so the two change together.
constexpr std::string_view k_too_many = "That is more than 100,000 files: make the range smaller";
constexpr std::string_view k_no_scheme = "The address must start with http://, https:// or ftp://";
constexpr std::string_view k_too_long = "The address is longer than 8,192 bytes: make it shorter";
static_assert(ipc::k_address_limit == 8192, "the sentence above names the bound");

// An unsigned decimal with one optional leading "+"; nothing else.
std::optional<std::uint64_t> read_count(std::string_view text) {
  if (text.starts_with('+'))
    text.remove_prefix(1);
  return decimal::parse<std::uint64_t>(text);
}

// The least number of digits: 0 or text that is no count gives 1, and anything above 10 gives 10.
// With "3", 7 becomes 007 while 1234 keeps its four digits.
std::size_t width_of(std::string_view size) {
  const std::optional<std::uint64_t> wanted = read_count(size);
  if (!wanted || *wanted == 0)
    return 1;
  return static_cast<std::size_t>(std::min<std::uint64_t>(*wanted, 10));
}

bool is_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_upper(char c) {
  return c >= 'A' && c <= 'Z';
}
// Both characters must be ASCII letters, which values_of checks first; 'q' with the model 'B'
// becomes 'Q'.
char to_case_of(char c, char model) {
  if (is_upper(model))
    return is_upper(c) ? c : static_cast<char>(c - 'a' + 'A');
  return is_upper(c) ? static_cast<char>(c - 'A' + 'a') : c;
}

// The values the "*" stands for, or the problem.
std::variant<std::vector<std::string>, std::string> values_of(BatchKind kind, std::string_view from,
                                                              std::string_view to, std::string_view size) {
  std::vector<std::string> values;
  if (kind == BatchKind::letters) {
    if (from.empty() || to.empty() || !is_letter(from.front()) || !is_letter(to.front()))
      return std::string(k_no_letters);
    const char first = from.front();
    // The case of From decides: B to e gives B, C, D, E. Compared as typed, a to Z would look
    // backwards, and A to z would run through the punctuation between the two cases.
    const char last = to_case_of(to.front(), first);
    if (last < first)
      return std::string(k_backwards);
    for (char c = first; c <= last; ++c)
      values.emplace_back(1, c);
    return values;
  }
  const std::size_t width = width_of(size);
  const std::optional<std::uint64_t> first = read_count(from);
  const std::optional<std::uint64_t> last = read_count(to);
  if (!first || !last)
    return std::string(k_no_numbers);
  // This has to come before the subtraction below, which is unsigned and would wrap to a huge
  // count.
  if (*last < *first)
    return std::string(k_backwards);
  // Written so that 0 to 2^64-1 does not wrap round.
  if (*last - *first >= k_most_addresses)
    return std::string(k_too_many);
  // The difference is below 100,000 here, so adding 1 cannot overflow: 0 to 99,999 passes with
  // 100,000 values, 0 to 100,000 does not.
  values.reserve(static_cast<std::size_t>(*last - *first + 1));
  // The end is tested after the push, not in the loop's head: with To at 2^64-1 a test of n <=
  // *last would hold for every n and the loop would never end.
  for (std::uint64_t n = *first;; ++n) {
    values.push_back(fmt::format("{:0{}}", n, width));
    if (n == *last)
      break;
  }
  return values;
}

} // namespace

BatchState new_state(std::optional<std::string_view> clipboard) {
  BatchState state;
  if (clipboard) {
    const std::string_view trimmed = text::trim(*clipboard);
    // Only a whole address with its scheme: a copied text that merely
    // begins with a host name is no address to start a series from.
    if (auto address = url::Url::parse(trimmed);
        address && download::scheme_supported(*address) && !app::holds_several_addresses(trimmed))
      state.address = std::string(trimmed);
  }
  return state;
}

// The order of the checks decides which sentence is seen when several things are wrong: the
// pattern's length, the star, the range, the length of the results, and the scheme last.
BatchOutcome expand_pattern(std::string_view address, BatchKind kind, std::string_view from,
                            std::string_view to, std::string_view size) {
  const std::string_view pattern = text::trim(address);
  // Every door bounds an address; so does every address made here.
  if (pattern.size() > ipc::k_address_limit)
    return std::string(k_too_long);
  const std::size_t star = pattern.find('*');
  if (star == std::string_view::npos)
    return std::string(k_no_star);
  if (pattern.find('*', star + 1) != std::string_view::npos)
    return std::string(k_two_stars);
  const std::string_view prefix = pattern.substr(0, star);
  const std::string_view suffix = pattern.substr(star + 1);
  auto values = values_of(kind, from, to, size);
  if (auto* problem = std::get_if<std::string>(&values))
    return std::move(*problem);
  const auto& pieces = std::get<std::vector<std::string>>(values);
  // The first length check is not enough, as a value can be longer than the star it replaces: a
  // pattern of 8,192 bytes with the value 10 makes 8,193.
  if (std::ranges::any_of(pieces, [&](const std::string& piece) {
        return prefix.size() + piece.size() + suffix.size() > ipc::k_address_limit;
      }))
    return std::string(k_too_long);
  std::vector<url::Url> kept = app::batch_addresses(prefix, pieces, suffix);
  // values_of gives at least one value when it succeeds, so an empty list here does not come from
  // the range.
  if (kept.empty())
    return std::string(k_no_scheme);
  return kept;
}

const BatchOutcome& refresh_expansion(BatchState& state) {
  BatchInputs now = state.inputs();
  if (!state.expansion || state.expansion->inputs != now) {
    // Expanded before the inputs are moved into the cache, since the call reads views of them. The
    // reference returned below points into the state and holds until the next recomputation.
    BatchOutcome outcome = expand_pattern(now.address, now.kind, now.from, now.to, now.size);
    state.expansion = BatchExpansion{std::move(now), std::move(outcome)};
  }
  return state.expansion->outcome;
}

const std::vector<url::Url>& addresses_of(const BatchOutcome& outcome) {
  // Static, so that the reference returned for a problem outlives the call.
  static const std::vector<url::Url> none;
  const auto* list = std::get_if<std::vector<url::Url>>(&outcome);
  return list ? *list : none;
}

std::string preview_name(const url::Url& address) {
  return naming::content_disposition_name(std::nullopt, address);
}

Preview preview(const BatchOutcome& outcome) {
  const std::vector<url::Url>& list = addresses_of(outcome);
  Preview shown;
  if (list.empty())
    return shown;
  shown.first = preview_name(list.front());
  // With one address only the first box is filled; with two, the second and the last show the same
  // name.
  if (list.size() >= 2) {
    shown.second = preview_name(list[1]);
    shown.last = preview_name(list.back());
  }
  return shown;
}

std::string first_letter_only(std::string_view text) {
  for (char c : text)
    if (is_letter(c))
      return std::string(1, c);
  return {};
}

std::string step_letter(std::string_view text, int step) {
  const std::string letter = first_letter_only(text);
  const char c = letter.empty() ? 'a' : letter.front();
  const char low = is_upper(c) ? 'A' : 'a';
  const char high = is_upper(c) ? 'Z' : 'z';
  // Clamped as int, so "z" with +1 stays "z" and "A" with -1 stays "A"; an empty field with +1
  // gives "b".
  const int next = std::clamp(c + step, int(low), int(high));
  return std::string(1, static_cast<char>(next));
}

void choose_kind(BatchState& state, BatchKind kind) {
  if (state.kind == kind)
    return;
  // The size stays as typed; values_of reads it for numbers only.
  state.kind = kind;
  state.from = std::string(kind == BatchKind::numbers ? "0" : "a");
  state.to = std::string(kind == BatchKind::numbers ? "10" : "z");
}

std::optional<std::string> login_site(const url::Url& first, const url::Url& last, std::string_view user) {
  std::string_view path = first.path();
  const std::string_view other = last.path();
  // The shared start is cut back to its last slash, so that half a name is not taken for a folder.
  // "/pictures/img01.jpg" and "/pictures/img10.jpg" share "/pictures/img", which leaves
  // "/pictures"; "/set1/a.jpg" and "/set2/a.jpg" share "/set", which leaves an empty path.
  const std::size_t shared = static_cast<std::size_t>(std::ranges::mismatch(path, other).in1 - path.begin());
  const std::size_t slash = path.substr(0, shared).rfind('/');
  path = slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash);
  return app::own_login_site(first, user, path);
}

} // namespace tov::dialogs::batch
