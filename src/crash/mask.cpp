#include "crash/mask.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>

#include <pwd.h>
#include <unistd.h>

#include "base/text_case.hpp"

namespace tov::crash {
namespace {

constexpr std::string_view hidden = "***";

bool is_word(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
}

// Ends an address in running text.
bool ends_address(char c) {
  return std::isspace(static_cast<unsigned char>(c)) || c == '"' || c == '\'' || c == '<' || c == '>' ||
         c == '`' || c == ')' || c == ']';
}

std::string replace_words(std::string text, std::string_view word, std::string_view to) {
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    bool starts = at == 0 || !is_word(text[at - 1]) || text[at - 1] == '.';
    std::size_t end = at + word.size();
    bool ends = end == text.size() || !is_word(text[end]) || text[end] == '.';
    if (starts && ends) {
      text.replace(at, word.size(), to);
      at += to.size() - 1;
    }
  }
  return text;
}

// scheme://user:password@host/path?query#fragment: the password and the
// query go; the rest stays to show what was being fetched.
std::string mask_addresses(const std::string& text) {
  std::string out;
  std::size_t at = 0;
  for (std::size_t mark = text.find("://"); mark != std::string::npos; mark = text.find("://", at)) {
    std::size_t end = mark + 3;
    while (end < text.size() && !ends_address(text[end]))
      ++end;
    out.append(text, at, mark + 3 - at);
    std::string address = text.substr(mark + 3, end - mark - 3);
    std::size_t authority_end =
        std::min({address.find('/'), address.find('?'), address.find('#'), address.size()});
    if (auto at_sign = address.rfind('@', authority_end);
        at_sign != std::string::npos && at_sign < authority_end)
      if (auto colon = address.find(':'); colon < at_sign)
        address.replace(colon + 1, at_sign - colon - 1, hidden);
    if (auto query = address.find('?'); query != std::string::npos) {
      std::size_t query_end = std::min(address.find('#', query), address.size());
      address.replace(query + 1, query_end - query - 1, hidden);
    }
    out += address;
    at = end;
  }
  out.append(text, at, std::string::npos);
  return out;
}

// Names whose value is a secret wherever a log line writes "name=value",
// "name: value" or "name value" (for the authorisation schemes).
constexpr std::array<std::string_view, 14> secret_names = {
    "access_token", "refresh_token", "api_key", "apikey",  "token",  "password", "passwd",
    "secret",       "authorization", "cookie",  "session", "bearer", "basic",    "pass",
};

std::string mask_named_values(const std::string& text) {
  std::string folded = text::ascii_lower(text);
  std::string out = text;
  // Walk from the end, so replacements keep the earlier offsets valid.
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  for (auto name : secret_names) {
    for (std::size_t at = folded.find(name); at != std::string::npos; at = folded.find(name, at + 1)) {
      if (at > 0 && std::isalnum(static_cast<unsigned char>(folded[at - 1])))
        continue;
      std::size_t p = at + name.size();
      if (p < folded.size() && (std::isalnum(static_cast<unsigned char>(folded[p])) || folded[p] == '_'))
        continue;
      while (p < folded.size() && (folded[p] == '"' || folded[p] == '\''))
        ++p;
      bool scheme = name == "bearer" || name == "basic";
      if (p >= folded.size())
        continue;
      if (folded[p] == '=' || folded[p] == ':')
        ++p;
      else if (!scheme || folded[p] != ' ')
        continue;
      while (p < folded.size() && (folded[p] == ' ' || folded[p] == '"' || folded[p] == '\''))
        ++p;
      // "Authorization: Bearer xyz" hides the credentials after the scheme.
      for (std::string_view inner : {"bearer ", "basic "})
        if (std::string_view(folded).substr(p).starts_with(inner))
          p += inner.size();
      std::size_t end = p;
      while (end < folded.size() && !std::isspace(static_cast<unsigned char>(folded[end])) &&
             folded[end] != '&' && folded[end] != ',' && folded[end] != ';' && folded[end] != '"' &&
             folded[end] != '\'')
        ++end;
      if (end > p && std::string_view(text).substr(p, end - p) != hidden)
        spans.emplace_back(p, end);
    }
  }
  std::sort(spans.begin(), spans.end());
  std::size_t covered = std::string::npos;
  for (auto it = spans.rbegin(); it != spans.rend(); ++it) {
    if (covered != std::string::npos && it->second > covered)
      continue;
    out.replace(it->first, it->second - it->first, hidden);
    covered = it->first;
  }
  return out;
}

} // namespace

MaskInputs mask_inputs_of_this_user() {
  MaskInputs inputs;
  if (const char* home = std::getenv("HOME"))
    inputs.home = home;
  if (const char* user = std::getenv("USER"))
    inputs.user_names.emplace_back(user);
  passwd entry{};
  passwd* found = nullptr;
  char buffer[4096];
  if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) {
    if (inputs.home.empty() && found->pw_dir != nullptr)
      inputs.home = found->pw_dir;
    if (found->pw_name != nullptr)
      inputs.user_names.emplace_back(found->pw_name);
  }
  return inputs;
}

std::string mask_secrets(std::string_view text, const MaskInputs& inputs) {
  std::string out(text);
  if (inputs.home.size() >= 3) {
    std::string home = inputs.home;
    while (home.size() > 1 && home.back() == '/')
      home.pop_back();
    // "/home/al" must not turn "/home/alice" into "~ice".
    for (std::size_t at = out.find(home); at != std::string::npos; at = out.find(home, at + 1)) {
      std::size_t end = at + home.size();
      if (end < out.size() && is_word(out[end]) && out[end] != '.')
        continue;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
      // GCC 12 sees an overlapping copy in replace() with a one-character
      // literal where there is none (GCC bug 105329).
      out.replace(at, home.size(), "~");
#pragma GCC diagnostic pop
    }
  }
  out = mask_addresses(out);
  out = mask_named_values(out);
  for (const auto& name : inputs.user_names)
    if (name.size() >= 3)
      out = replace_words(std::move(out), name, "<user>");
  return out;
}

} // namespace tov::crash
