/*
 * Replaces clear secrets in list copies without rewriting the rest of their text. seal_list_copies
 * finds the copies by name, once per list path, and passes each to seal_copy, which reads it, has
 * sealing_clear_secrets build the new text and saves that atomically. The sealing walks the JSON
 * tokens with a stack of open containers, and the role of each container decides which of its
 * children can be a secret. Token lines and columns are then turned into byte offsets, so that
 * only the quoted strings change.
 */
#include "app/store/sealed_copies.hpp"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <set>
#include <system_error>
#include <vector>

#include "app/secrets/forms.hpp"
#include "app/settings/settings.hpp"
#include "app/store/file_bytes.hpp"
#include "app/store/list_file.hpp"
#include "app/store/list_read.hpp"
#include "base/json_reader.hpp"
#include "base/log.hpp"
#include "i18n/save.hpp"
#include "platform/small_file.hpp"

namespace tov::store {
namespace {

namespace fs = std::filesystem;

// What a value stands for in the list's layout, as far as secrets go.
enum class SecretRole : std::uint8_t { other, list, settings, logins, login, accounts, account, secret };

constexpr std::size_t k_login_secret = 2;   // [site, user, password]
constexpr std::size_t k_account_secret = 5; // id, service, enabled, user, state, secret

// Field numbers start at 1 and array places at 0, so field 1 sits at index 0. The key must name a
// known settings field, because the lookup's result is dereferenced unchecked.
std::size_t setting_place(std::string_view key) {
  return *settings::settings_field_from_name(key) - 1;
}

SecretRole secret_setting_key(std::string_view key) {
  if (key == "proxy_pass")
    return SecretRole::secret;
  if (key == "site_logins")
    return SecretRole::logins;
  if (key == "debrid_accounts")
    return SecretRole::accounts;
  return SecretRole::other;
}

SecretRole secret_setting_place(std::size_t index) {
  static const std::size_t proxy = setting_place("proxy_pass");
  static const std::size_t logins = setting_place("site_logins");
  static const std::size_t accounts = setting_place("debrid_accounts");
  return index == proxy      ? SecretRole::secret
         : index == logins   ? SecretRole::logins
         : index == accounts ? SecretRole::accounts
                             : SecretRole::other;
}

// The role of a value inside a container of role `parent`: by its key in an
// object, by its place in an array.
SecretRole role_within(SecretRole parent, bool array, std::string_view key, std::size_t index) {
  // Roles only lead downwards: below a value of role other or secret everything is other, so a key
  // named "secret" elsewhere in the list does not count.
  switch (parent) {
  case SecretRole::list:
    return (array ? index == k_settings_member : key == k_list_members[k_settings_member])
               ? SecretRole::settings
               : SecretRole::other;
  case SecretRole::settings:
    return array ? secret_setting_place(index) : secret_setting_key(key);
  case SecretRole::logins:
    return array ? SecretRole::login : SecretRole::other;
  case SecretRole::login:
    return array && index == k_login_secret ? SecretRole::secret : SecretRole::other;
  case SecretRole::accounts:
    return array ? SecretRole::account : SecretRole::other;
  case SecretRole::account:
    return (array ? index == k_account_secret : key == "secret") ? SecretRole::secret : SecretRole::other;
  default:
    return SecretRole::other;
  }
}

// Whether a secret's text is one of the forms the writer writes: empty, a
// keychain reference, a sealed text.
bool written_form(std::string_view text) {
  return text.empty() || text.starts_with(secrets::k_sealed_prefix) || secrets::parse_reference(text);
}

struct SealedToken {
  std::size_t first = 0; // the opening quote
  std::size_t last = 0;  // the closing quote
  std::string text;      // the new token, quotes included
};

// index counts the values already met in the container and key holds the last key read;
// role_within uses the first for arrays and the second for objects.
struct OpenContainer {
  SecretRole role;
  bool array;
  std::size_t index = 0;
  std::string_view key;
};

// The offsets of each line's first byte.
std::vector<std::size_t> line_offsets(std::string_view text) {
  std::vector<std::size_t> out{0};
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n')
      out.push_back(i + 1);
  return out;
}

} // namespace

std::optional<std::string> sealing_clear_secrets(std::string_view text) {
  // A byte order mark is kept out of the parse, so token positions count from body; skipped is
  // added back when they become offsets in text.
  const std::size_t skipped = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  const std::string_view body = text.substr(skipped);
  const json::Tape tape = json::Tape::parse(body);
  std::vector<std::size_t> lines;
  std::vector<SealedToken> replacements;
  std::vector<OpenContainer> frames;
  bool top = true;
  for (const json::Token& token : tape.tokens()) {
    using json::TokenKind;
    // Stops at a fault but keeps the replacements found before it, so the readable start of a
    // damaged list is still sealed.
    if (token.kind == TokenKind::broken || token.kind == TokenKind::end)
      break;
    if (token.kind == TokenKind::key) {
      frames.back().key = tape.text(token);
      continue;
    }
    if (token.kind == TokenKind::end_object || token.kind == TokenKind::end_array) {
      frames.pop_back();
      continue;
    }
    SecretRole role = SecretRole::other;
    // The first value is the list itself; it has no parent to take a role from.
    if (top) {
      role = SecretRole::list;
      top = false;
    } else if (!frames.empty()) {
      OpenContainer& parent = frames.back();
      role = role_within(parent.role, parent.array, parent.key, parent.index);
      ++parent.index;
    }
    if (token.kind == TokenKind::begin_object || token.kind == TokenKind::begin_array) {
      frames.push_back({role, token.kind == TokenKind::begin_array, 0, {}});
      continue;
    }
    if (role != SecretRole::secret || token.kind != TokenKind::string || token.line == 0)
      continue;
    const std::string_view stored = tape.text(token);
    if (written_form(stored))
      continue;
    auto secret = secrets::read_unreferenced(stored);
    if (!secret)
      continue;
    // Built at the first clear secret only, so a text without one is not scanned for line breaks.
    if (lines.empty())
      lines = line_offsets(body);
    if (token.line > lines.size())
      continue;
    // Columns count from 1 as well. With a 3-byte mark, a line starting at body offset 20 and a
    // token at columns 5 to 10, start is 23 and the quotes lie at 27 and 32.
    const std::size_t start = skipped + lines[token.line - 1];
    SealedToken replacement;
    replacement.first = start + token.first_column - 1;
    replacement.last = start + token.last_column - 1;
    // Both offsets must land on quotes; otherwise the position does not fit the text, and
    // replacing there would damage other bytes.
    if (replacement.last >= text.size() || text[replacement.first] != '"' || text[replacement.last] != '"')
      continue;
    replacement.text = '"' + secrets::protect_secret(*secret) + '"';
    replacements.push_back(std::move(replacement));
  }
  if (replacements.empty())
    return std::nullopt;
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  // Replacements were gathered in text order and do not overlap, so one forward pass is enough.
  // For quotes at 27 and 32 it copies bytes 0 to 26, adds the new token and goes on at 33.
  for (const SealedToken& replacement : replacements) {
    out.append(text.substr(at, replacement.first - at));
    out.append(replacement.text);
    at = replacement.last + 1;
  }
  out.append(text.substr(at));
  return out;
}

namespace {

// The names this program gives the copies of the list at `list_path`.
bool named_as_copy(const fs::path& list_path, const std::string& name) {
  for (unsigned n = 0; n < 3; ++n)
    if (name == backup_path(list_path, n).filename().string())
      return true;
  // "<list or backup>.corrupt-<digits>.bak"
  const std::string mark = ".corrupt-";
  // The last mark is the one split at, since a damaged backup has a name built on another copy's
  // name. "downloads.json.bak.corrupt-17.bak" gives the owner "downloads.json.bak" and the digits
  // "17" (33 - 18 - 9 - 4 = 2 characters); the owner is then tested in turn.
  const std::size_t at = name.rfind(mark);
  if (at == std::string::npos || !name.ends_with(".bak"))
    return false;
  const std::string owner = name.substr(0, at);
  const std::string digits = name.substr(at + mark.size(), name.size() - at - mark.size() - 4);
  if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  return owner == list_path.filename().string() || named_as_copy(list_path, owner);
}

void seal_copy(const fs::path& path) {
  auto opened = platform::open_small_file(path, list_size_limit());
  if (!opened)
    return; // a link, or no regular file: not one of ours to rewrite
  auto bytes = platform::read_small_file(*opened, list_size_limit());
  if (!bytes)
    return;
  auto sealed = sealing_clear_secrets(*bytes);
  if (!sealed)
    return;
  std::error_code ec;
  // Read before the save, which gives the file a new time. If this fails, ec stays set and the new
  // time is left in place.
  const auto modified = fs::last_write_time(path, ec);
  auto log = log::logger("tolvane::store");
  if (auto saved = i18n::save_atomic(path, *sealed); !saved) {
    log->warn("the sign-ins in the clear in {} could not be sealed: {}", path.string(),
              saved.error().message());
    return;
  }
  if (!ec)
    fs::last_write_time(path, modified, ec);
  log->info("the sign-ins in the clear in {} are sealed", path.filename().string());
}

} // namespace

// The path is marked done before any work, so a copy that fails is not tried again in this
// process, and a second caller may return while the first is still sealing. Paths are compared as
// given: two spellings of one file count as two lists.
void seal_list_copies(const fs::path& list_path) {
  static std::mutex mutex;
  static std::set<fs::path> done;
  {
    std::lock_guard lock(mutex);
    if (!done.insert(list_path).second)
      return;
  }
  std::error_code ec;
  // A bare file name has no parent path, and an empty path cannot be listed; "." is the current
  // folder.
  const fs::path folder = list_path.has_parent_path() ? list_path.parent_path() : fs::path(".");
  // Names are gathered before anything is saved, because saving changes this same folder and an
  // open iterator may or may not show such changes.
  std::vector<fs::path> copies;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (named_as_copy(list_path, it->path().filename().string()))
      copies.push_back(it->path());
  for (const fs::path& copy : copies)
    seal_copy(copy);
}

} // namespace tov::store
