/*
 * Recognises Google Drive addresses, rewrites them to the ones that give the content, and reads
 * Drive's pages for the next address or a refusal. classify_link is the entry for most address
 * work: it checks the host, splits the path and leaves the matching to classify_path. direct_url,
 * file_id, is_drive_link and folder_check build on its answer, and rebuild_url puts the new
 * addresses together. resolve_confirm_page takes page text instead, trying form, link, script and
 * error caption in that order. Nothing is kept between calls; the one shared table is constant.
 */
#include "engine/download/gdrive.hpp"

#include <algorithm>
#include <array>
#include <span>

#include "base/form_urlencoded.hpp"
#include "base/text_case.hpp"
#include "base/utf8.hpp"
#include "base/web_address.hpp"
#include "base/white_space.hpp"
#include "engine/download/html.hpp"

namespace tov::gdrive {
namespace {

using download::Refusal;
using Segments = std::span<const std::string_view>;

// Compares the whole host, so a subdomain of a listed host does not match.
bool host_is(const url::Url& address, std::string_view host) {
  return address.has_host() && text::ascii_iequals(url::host_or_empty(address), host);
}

// Besides telling ids from other path words, this limits them to characters that need no escaping,
// which matters because direct_url pastes the id straight into a path.
bool is_file_id(std::string_view text) {
  if (text.size() < 25)
    return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

bool is_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "u/<digits>" at the start of the segments: the signed-in account.
std::optional<std::string> take_account(Segments& rest) {
  // On a match the caller's span moves past both segments: "u/0/folders/ID" returns "0" and leaves
  // "folders/ID". Otherwise the span stays as it was, so callers can go on reading it either way.
  if (rest.size() >= 2 && rest[0] == "u" && is_digits(rest[1])) {
    std::string account(rest[1]);
    rest = rest.subspan(2);
    return account;
  }
  return std::nullopt;
}

// One row per editor type. The word serves both ways: classify_path matches it as the first path
// segment, and direct_url writes it back into the export path.
struct DocKind {
  std::string_view word;
  DriveKind kind;
  std::string_view format; // empty for drawings
};
constexpr std::array<DocKind, 4> k_doc_kinds{{
    {"document", DriveKind::document, "docx"},
    {"spreadsheets", DriveKind::spreadsheets, "xlsx"},
    {"presentation", DriveKind::presentation, "pptx"},
    {"drawings", DriveKind::drawings, ""},
}};

const DocKind* doc_kind_of(std::string_view word) {
  for (const auto& k : k_doc_kinds)
    if (k.word == word)
      return &k;
  return nullptr;
}

// Kinds without a row (file, folder) would get the document row, so call this only for kinds in
// the table, as direct_url does.
const DocKind& doc_kind(DriveKind kind) {
  for (const auto& k : k_doc_kinds)
    if (k.kind == kind)
      return k;
  return k_doc_kinds[0];
}

bool one_of(std::string_view word, std::initializer_list<std::string_view> words) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

// Steps on the path's segments; the id and path account of a link, or none.
struct PathLink {
  std::string id;
  std::optional<std::string> account;
  DriveKind kind;
};

// Expects an address that classify_link has already found to be on a Drive host. Once the first
// segment picks a branch, a mismatch further on ends in none instead of trying the later branches.
std::optional<PathLink> classify_path(const url::Url& address, Segments segments) {
  const std::size_t n = segments.size();
  const bool file_host = host_is(address, k_file_host);
  const bool docs_host = host_is(address, k_docs_host);

  if (file_host && n >= 1) {
    if (segments[0] == "drive") {
      Segments rest = segments.subspan(1);
      auto account = take_account(rest);
      // The account comes before "mobile", so "drive/u/1/mobile/folders/ID" gives account "1" and
      // the folder ID. Segments behind a folder id are ignored, while the document and file forms
      // below need an exact count.
      if (!rest.empty() && rest[0] == "mobile")
        rest = rest.subspan(1);
      if (rest.size() >= 2 && rest[0] == "folders" && is_file_id(rest[1]))
        return PathLink{std::string(rest[1]), std::move(account), DriveKind::folder};
      return std::nullopt;
    }
    if (n == 1 && one_of(segments[0], {"embeddedfolderview", "folderview"})) {
      if (auto id = single_id(address))
        return PathLink{std::move(*id), std::nullopt, DriveKind::folder};
      return std::nullopt;
    }
  }

  if (docs_host && n >= 1)
    if (const DocKind* doc = doc_kind_of(segments[0])) {
      Segments rest = segments.subspan(1);
      auto account = take_account(rest);
      // Only these page names may follow the id. An address ending in "/export" fits neither form
      // and yields none, so direct_url leaves an export address alone.
      const bool with_action =
          rest.size() == 3 && rest[0] == "d" && is_file_id(rest[1]) &&
          one_of(rest[2], {"edit", "view", "copy", "preview", "htmlview", "mobilebasic"});
      const bool bare = rest.size() == 2 && rest[0] == "d" && is_file_id(rest[1]);
      if (with_action || bare)
        return PathLink{std::string(rest[1]), std::move(account), doc->kind};
      return std::nullopt;
    }

  // File pages are accepted on both hosts, unlike folders (file host only) and document editors
  // (docs host only).
  if (file_host || docs_host) {
    if (n == 0)
      return std::nullopt;
    if (segments[0] == "file") {
      Segments rest = segments.subspan(1);
      auto account = take_account(rest);
      const bool bare = rest.size() == 2 && rest[0] == "d" && is_file_id(rest[1]);
      const bool with_action = rest.size() == 3 && rest[0] == "d" && is_file_id(rest[1]) &&
                               one_of(rest[2], {"preview", "view", "edit"});
      if (bare || with_action)
        return PathLink{std::string(rest[1]), std::move(account), DriveKind::file};
      return std::nullopt;
    }
  }

  if (n == 1 && one_of(segments[0], {"uc", "open", "download"})) {
    if (host_is(address, k_download_host)) {
      // direct_url adds "confirm" to its own download addresses, so this test keeps it from
      // rewriting its result again. file_id handles such addresses before it comes here.
      const auto pairs = address.query_pairs();
      if (std::any_of(pairs.begin(), pairs.end(), [](const auto& p) { return p.first == "confirm"; }))
        return std::nullopt; // already a confirmed download
    }
    if (auto id = single_id(address))
      return PathLink{std::move(*id), std::nullopt, DriveKind::file};
  }
  return std::nullopt;
}

// The address without query and fragment, and its pairs sorted, for telling
// whether a form leads anywhere new.
std::pair<std::string, Pairs> comparable(const url::Url& address) {
  url::Url bare = address;
  bare.set_query("");
  bare.set_fragment("");
  Pairs pairs = address.query_pairs();
  // With the order gone, "a=1&b=2" and "b=2&a=1" count as the same query.
  std::sort(pairs.begin(), pairs.end());
  return {bare.serialize(), std::move(pairs)};
}

// `lower` must be the ASCII lower-case copy of `text`, equal in length, because offsets found in
// one are used in the other.
std::optional<url::Url> download_form(const url::Url& page_address, std::string_view text,
                                      std::string_view lower) {
  html::TagScanner forms(text, "form");
  std::optional<std::string_view> form;
  while (auto tag = forms.next()) {
    const auto id = html::parse_tag(*tag, "id");
    if (id && html::decode_entities(*id) == "download-form") {
      form = tag;
      break;
    }
  }
  if (!form)
    return std::nullopt;

  // A missing action becomes an empty reference, which resolves to the page's own address; the
  // hidden fields then decide whether the form leads anywhere new.
  const std::string action = html::decode_entities(html::parse_tag(*form, "action").value_or(""));
  auto target = page_address.join(text::trim(action));
  if (!target || !is_drive_host(*target))
    return std::nullopt;
  target->set_fragment("");
  Pairs pairs = target->query_pairs();

  // The tag is a view into `text`, so the pointer difference is its offset there; adding its size
  // gives the start of the form's content.
  const std::size_t content_begin = static_cast<std::size_t>(form->data() - text.data()) + form->size();
  // Searching the lower-case copy also finds "</FORM". A page cut off before the closing tag is
  // read to its end.
  auto content_end = lower.find("</form", content_begin);
  if (content_end == std::string_view::npos)
    content_end = text.size();
  html::TagScanner inputs(text.substr(content_begin, content_end - content_begin), "input");
  while (auto input = inputs.next()) {
    const auto type = html::parse_tag(*input, "type");
    if (!type || !text::ascii_iequals(*type, "hidden"))
      continue;
    const auto raw_name = html::parse_tag(*input, "name");
    if (!raw_name)
      continue;
    std::string name = html::decode_entities(*raw_name);
    if (name.empty())
      continue;
    std::string value = html::decode_entities(html::parse_tag(*input, "value").value_or(""));
    // A hidden field overrides the action's query: "id=1&x=2&id=3" with a field id=9 becomes
    // "id=9&x=2". The first pair keeps its place and later ones of that name go.
    auto first = std::find_if(pairs.begin(), pairs.end(), [&](const auto& p) { return p.first == name; });
    if (first == pairs.end()) {
      pairs.emplace_back(std::move(name), std::move(value));
    } else {
      first->second = std::move(value);
      pairs.erase(
          std::remove_if(std::next(first), pairs.end(), [&](const auto& p) { return p.first == name; }),
          pairs.end());
    }
  }
  target->set_query(pairs.empty() ? "" : url::form_urlencoded::serialize(pairs));
  // Without this, a form that submits to the page itself would have the same page requested again;
  // none lets the caller try its other sources.
  if (comparable(*target) == comparable(page_address))
    return std::nullopt; // leads back to this page
  return *target;
}

std::optional<url::Url> confirm_link(const url::Url& page_address, std::string_view text) {
  constexpr std::string_view k_start = "href=\"/uc?export=download";
  for (auto at = text.find(k_start); at != std::string_view::npos; at = text.find(k_start, at + 1)) {
    const std::size_t begin = at + 6; // behind the quote
    const auto end = text.find('"', begin);
    // With no closing quote from here on, no later match could have one either, so the search
    // ends.
    if (end == std::string_view::npos)
      return std::nullopt;
    const std::string link = html::decode_entities(text.substr(begin, end - begin));
    if (link.find("confirm=") == std::string::npos)
      continue;
    // The link is a path only, and it is resolved on the docs host whichever Drive host served the
    // page; scheme and port come from the page address.
    const auto base = rebuild_url(page_address, k_docs_host, "/", {});
    if (!base)
      return std::nullopt;
    auto resolved = base->join(link);
    if (!resolved)
      return std::nullopt;
    return *resolved;
  }
  return std::nullopt;
}

// GCC 12 takes the length checks of replace(), inlined, for an overflowing
// or overlapping copy (GCC bug 105329).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wrestrict"
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes behind the inserted text, so a replacement is not scanned again. `from`
  // must not be empty: an empty match is found every time and the loop would not end.
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}
#pragma GCC diagnostic pop

std::optional<url::Url> script_address(std::string_view text) {
  constexpr std::string_view k_key = "\"downloadUrl\":\"";
  const auto at = text.find(k_key);
  if (at == std::string_view::npos)
    return std::nullopt;
  const std::size_t begin = at + k_key.size();
  const auto end = text.find('"', begin);
  if (end == std::string_view::npos)
    return std::nullopt;
  std::string value(text.substr(begin, end - begin));
  replace_all(value, "\\u003d", "=");
  replace_all(value, "\\u003D", "=");
  replace_all(value, "\\u0026", "&");
  replace_all(value, "\\/", "/");
  if (!value.starts_with("https:"))
    return std::nullopt;
  auto address = url::Url::parse(value);
  if (!address)
    return std::nullopt;
  // The suffix starts with a dot, so "x.googleusercontent.com" passes while
  // "xgoogleusercontent.com" does not. Lower-casing comes first because ends_with compares
  // exactly.
  const std::string host = text::ascii_lower(url::host_or_empty(*address));
  if ((address->has_host() && host.ends_with(k_user_content_suffix)) || is_drive_host(*address))
    return *address;
  return std::nullopt;
}

// Counts code points, not bytes, and cuts where the first one over the limit begins, so no
// character is split. A caption of exactly 300 stays whole; one of 301 keeps 300 plus the
// ellipsis.
std::string cut_caption(std::string caption) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < caption.size(); pos += utf8::decode(caption, pos).length)
    if (++count > k_caption_limit) {
      caption.resize(pos);
      caption += "\u2026";
      break;
    }
  return caption;
}

} // namespace

bool is_drive_host(const url::Url& address) {
  if (address.scheme() != "http" && address.scheme() != "https")
    return false;
  return host_is(address, k_file_host) || host_is(address, k_docs_host) || host_is(address, k_download_host);
}

// Default ports count, so http and https without explicit ports differ (80 against 443) even on
// one host.
bool same_drive_site(const url::Url& a, const url::Url& b) {
  return is_drive_host(a) && is_drive_host(b) && a.port_or_known_default() == b.port_or_known_default();
}

std::optional<std::string> single_id(const url::Url& address) {
  std::optional<std::string> candidate;
  for (auto& [key, value] : address.query_pairs()) {
    if (key != "id")
      continue;
    // A second "id" ends the search even if its value equals the first.
    if (candidate)
      return std::nullopt;
    candidate = std::move(value);
  }
  if (candidate && is_file_id(*candidate))
    return candidate;
  return std::nullopt;
}

std::optional<std::string> query_value(const url::Url& address, std::string_view key) {
  // Empty values are passed over: "authuser=&authuser=1" gives "1" for "authuser".
  for (auto& [k, value] : address.query_pairs())
    if (k == key && !value.empty())
      return std::move(value);
  return std::nullopt;
}

std::optional<DriveLink> classify_link(const url::Url& address) {
  if (!is_drive_host(address))
    return std::nullopt;
  auto segments = address.path_segments();
  if (!segments)
    return std::nullopt;
  // A trailing slash leaves an empty last segment. Dropping it lets "/file/d/ID/" match the
  // two-segment form behind "file", and turns "/" into no segments at all.
  if (!segments->empty() && segments->back().empty())
    segments->pop_back();
  auto link = classify_path(address, *segments);
  if (!link)
    return std::nullopt;
  DriveLink out{std::move(link->id), query_value(address, "resourcekey"), std::move(link->account),
                link->kind};
  // The query wins over the path: "/u/0/" together with "authuser=2" gives account "2".
  if (auto authuser = query_value(address, "authuser"))
    out.account = std::move(authuser);
  return out;
}

std::optional<FileId> file_id(const url::Url& address) {
  // Has to come before classify_link, which yields none for a download-host address that carries
  // "confirm".
  if (is_drive_host(address) && host_is(address, k_download_host) &&
      (address.path() == "/uc" || address.path() == "/download"))
    if (auto id = single_id(address))
      return FileId{std::move(*id), query_value(address, "resourcekey")};
  if (auto link = classify_link(address); link && link->kind == DriveKind::file)
    return FileId{std::move(link->id), std::move(link->resourcekey)};
  return std::nullopt;
}

bool is_drive_link(const url::Url& address) {
  if (file_id(address))
    return true;
  const auto link = classify_link(address);
  return link && link->kind != DriveKind::folder;
}

std::optional<Refusal> folder_check(const url::Url& address) {
  if (const auto link = classify_link(address); link && link->kind == DriveKind::folder)
    return Refusal{Refusal::Kind::folder, {}, {}, {}};
  return std::nullopt;
}

std::optional<url::Url> rebuild_url(const url::Url& address, std::string_view host, std::string_view path,
                                    const Pairs& pairs) {
  url::Url out = address;
  if (!out.set_hostname(host))
    return std::nullopt;
  if (!out.set_path(path))
    return std::nullopt;
  out.set_fragment("");
  (void)out.set_username("");
  (void)out.set_password("");
  // Serializing encodes the values, so an "&" or "=" inside one cannot split it into further
  // pairs.
  out.set_query(pairs.empty() ? "" : url::form_urlencoded::serialize(pairs));
  return out;
}

std::optional<url::Url> direct_url(const url::Url& address) {
  auto link = classify_link(address);
  if (!link)
    return std::nullopt;
  std::optional<url::Url> direct;
  Pairs pairs;
  switch (link->kind) {
  case DriveKind::file:
    // "/file/d/ID/view" becomes "/download?id=ID&export=download&confirm=t" on the download host.
    // Only this kind passes the account on, as "authuser".
    pairs = {{"id", link->id}, {"export", "download"}, {"confirm", "t"}};
    if (link->resourcekey)
      pairs.emplace_back("resourcekey", *link->resourcekey);
    if (link->account)
      pairs.emplace_back("authuser", *link->account);
    direct = rebuild_url(address, k_download_host, "/download", pairs);
    break;
  case DriveKind::document:
  case DriveKind::spreadsheets:
  case DriveKind::presentation: {
    const DocKind& doc = doc_kind(link->kind);
    // "/spreadsheets/d/ID/edit" becomes "/spreadsheets/d/ID/export?format=xlsx".
    pairs = {{"format", std::string(doc.format)}};
    if (link->resourcekey)
      pairs.emplace_back("resourcekey", *link->resourcekey);
    direct =
        rebuild_url(address, k_docs_host, "/" + std::string(doc.word) + "/d/" + link->id + "/export", pairs);
    break;
  }
  // Drawings name their format in the path, so the query stays empty unless there is a resource
  // key.
  case DriveKind::drawings:
    if (link->resourcekey)
      pairs.emplace_back("resourcekey", *link->resourcekey);
    direct = rebuild_url(address, k_docs_host, "/drawings/d/" + link->id + "/export/png", pairs);
    break;
  case DriveKind::folder:
    return std::nullopt;
  }
  if (direct && *direct == address)
    return std::nullopt;
  return direct;
}

// Going through file_id makes this work for confirmed download addresses too; documents and
// folders give none.
std::optional<url::Url> open_url(const url::Url& address) {
  auto file = file_id(address);
  if (!file)
    return std::nullopt;
  Pairs pairs{{"id", file->id}};
  if (file->resourcekey)
    pairs.emplace_back("resourcekey", *file->resourcekey);
  return rebuild_url(address, k_file_host, "/open", pairs);
}

std::optional<Refusal> refusal_for(const url::Url& requested, const url::Url& answering,
                                   std::uint16_t status) {
  // The status plays no part here: a sign-in page answered with 200 is still a refusal.
  if (is_drive_host(requested) && host_is(answering, k_sign_in_host))
    return Refusal{Refusal::Kind::sign_in, {}, {}, {}};
  if (is_drive_host(answering) && (status == 401 || status == 403))
    return Refusal{Refusal::Kind::no_access, {}, {}, {}};
  return std::nullopt;
}

ConfirmOutcome resolve_confirm_page(const url::Url& page_address, std::string_view page) {
  if (!is_drive_host(page_address))
    return {ConfirmOutcome::Nothing{}};
  // Both copies must outlive the calls below, which work on views into them. Lower-casing the
  // sanitized text, not the raw page, keeps their offsets equal.
  const std::string text = utf8::sanitized(page);
  const std::string lower = text::ascii_lower(text);

  if (auto next = download_form(page_address, text, lower))
    return {ConfirmOutcome::Address{std::move(*next)}};
  if (auto next = confirm_link(page_address, text))
    return {ConfirmOutcome::Address{std::move(*next)}};
  if (auto next = script_address(text))
    return {ConfirmOutcome::Address{std::move(*next)}};

  // Reached only when no address was found, so a page with both an address and a caption gives the
  // address. An empty subcaption counts as none and falls back to the caption.
  auto caption = html::text_of_class(text, "uc-error-subcaption");
  if (!caption)
    caption = html::text_of_class(text, "uc-error-caption");
  if (caption)
    return {ConfirmOutcome::Refused{Refusal{Refusal::Kind::drive, cut_caption(std::move(*caption)), {}, {}}}};
  return {ConfirmOutcome::Nothing{}};
}

} // namespace tov::gdrive
