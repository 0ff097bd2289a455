#include "i18n/language.hpp"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <optional>
#include <span>

#include <fmt/format.h>

#include "base/ascii.hpp"
#include "base/text_case.hpp"
#include "base/white_space.hpp"
#include "i18n/catalog.hpp"
#include "i18n/translations.hpp"

namespace tov::i18n {
namespace {

bool all_of(std::string_view text, bool (*pred)(char)) {
  return std::all_of(text.begin(), text.end(), pred);
}

std::vector<std::string_view> split_on(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos)
      end = text.size();
    if (end > start)
      pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

struct LikelyScript {
  std::string_view language;
  std::string_view regions; // two-letter codes, space separated
  std::string_view script;
};

// Where a language is usually written in another script in a region.
constexpr LikelyScript likely_scripts[] = {
    {"az", "iq ir", "arab"},
    {"az", "ru", "cyrl"},
    {"ha", "cm sd", "arab"},
    {"kk", "af cn ir mn", "arab"},
    {"ku", "iq ir lb", "arab"},
    {"ku", "am az ge tm", "cyrl"},
    {"ky", "cn", "arab"},
    {"ky", "tr", "latn"},
    {"ms", "cc", "arab"},
    {"pa", "pk", "arab"},
    {"tg", "pk", "arab"},
    {"uz", "af", "arab"},
    {"uz", "cn", "cyrl"},
    {"ug", "kz mn", "cyrl"},
    {"sr", "me ro tr", "latn"},
    {"sd", "in", "deva"},
    {"zh", "au bn gb gf hk id mo pa pf ph sr th tw us vn", "hant"},
    {"yue", "cn", "hans"},
};

constexpr std::string_view known_scripts[] = {"hans", "hant", "hani", "jpan", "kore", "arab", "armn", "beng",
                                              "cyrl", "deva", "ethi", "geor", "grek", "gujr", "guru", "hang",
                                              "hebr", "khmr", "knda", "laoo", "latn", "mlym", "mong", "mymr",
                                              "orya", "sinh", "syrc", "taml", "telu", "thaa", "thai", "tibt"};

bool is_rtl_script(std::string_view script) {
  return script == "arab" || script == "hebr" || script == "syrc" || script == "thaa";
}

// Languages whose usual script is written right to left; every other
// language's usual script is left to right.
constexpr std::string_view rtl_languages[] = {"ar", "fa",  "ks", "ps", "sd", "ug",
                                              "ur", "ckb", "he", "yi", "dv", "syr"};

} // namespace

bool is_region_code(std::string_view text) {
  return (text.size() == 2 && all_of(text, ascii::is_alpha)) ||
         (text.size() == 3 && all_of(text, ascii::is_digit));
}

std::optional<std::string_view> likely_script(std::string_view language, std::string_view region) {
  if (region.size() != 2)
    return std::nullopt;
  const std::string lowered = text::ascii_lower(region);
  for (const LikelyScript& row : likely_scripts) {
    if (row.language != language)
      continue;
    for (std::string_view r : split_on(row.regions, ' '))
      if (r == lowered)
        return row.script;
  }
  return std::nullopt;
}

namespace {

thread_local std::uint64_t probes = 0;

// FNV-1a over the context, a byte no text holds, then the English text:
// a key in pieces hashes as its joined form.
constexpr std::uint64_t k_fnv_offset = 14695981039346656037ULL;
constexpr std::uint64_t k_fnv_prime = 1099511628211ULL;

std::uint64_t mix(std::uint64_t hash, std::string_view bytes) {
  for (unsigned char c : bytes)
    hash = (hash ^ c) * k_fnv_prime;
  return hash;
}

std::uint64_t key_hash(std::string_view context, std::span<const std::string_view> pieces) {
  std::uint64_t hash = mix(k_fnv_offset, context);
  hash = (hash ^ 0xFFU) * k_fnv_prime;
  for (std::string_view piece : pieces)
    hash = mix(hash, piece);
  return hash;
}

} // namespace

std::uint64_t catalog_probes() {
  return probes;
}

std::size_t Catalog::Hash::operator()(const Key& key) const {
  const std::string_view source[] = {key.source};
  return static_cast<std::size_t>(key_hash(key.context, source));
}

std::size_t Catalog::Hash::operator()(const KeyView& key) const {
  return static_cast<std::size_t>(key_hash(key.context, key.pieces));
}

bool Catalog::Equal::operator()(const KeyView& a, const Key& b) const {
  if (a.context != b.context)
    return false;
  std::string_view rest = b.source;
  for (std::string_view piece : a.pieces) {
    if (!rest.starts_with(piece))
      return false;
    rest.remove_prefix(piece.size());
  }
  return rest.empty();
}

void Catalog::add(std::string_view context, std::string_view source, std::string translation) {
  texts_.try_emplace(Key{std::string(context), std::string(source)}, std::move(translation));
}

void Catalog::set(std::string_view context, std::string_view source, std::string translation) {
  texts_.insert_or_assign(Key{std::string(context), std::string(source)}, std::move(translation));
}

const std::string* Catalog::find_view(const KeyView& key) const {
  ++probes;
  const auto it = texts_.find(key);
  return it == texts_.end() ? nullptr : &it->second;
}

const std::string* Catalog::find(std::string_view context, std::string_view source) const {
  return find_view(KeyView{context, {source, {}, {}}});
}

const std::string* Catalog::find_joined(std::string_view context, std::string_view head,
                                        std::string_view tail) const {
  return find_view(KeyView{context, {head, "|", tail}});
}

LanguageEntry::LanguageEntry(std::string code, std::function<Catalog()> load, bool embedded)
    : code_(std::move(code)), embedded_(embedded), load_(std::move(load)) {}

LanguageEntry::LanguageEntry(LanguageSource source, bool embedded)
    : code_(std::move(source.code)), embedded_(embedded), load_(std::move(source.load)),
      common_(std::move(source.common)), app_(std::move(source.app)) {}

const Catalog& LanguageEntry::catalog() const {
  std::call_once(loaded_, [this] {
    if (load_)
      catalog_ = load_();
    else if (!common_.empty() || !app_.empty())
      catalog_ = load_and_report(code_, common_, app_, plural_form_count());
  });
  return catalog_;
}

const std::optional<std::string>& LanguageEntry::native_name() const {
  std::call_once(named_, [this] { native_name_ = language_native_name(app_, common_, plural_form_count()); });
  return native_name_;
}

TranslationState::TranslationState(std::vector<LanguageSource> sources) {
  entries_.push_back(std::make_unique<LanguageEntry>("en", nullptr, false));
  entries_.push_back(std::make_unique<LanguageEntry>("pseudo", nullptr, false));
  for (LanguageSource& source : sources) {
    source.code = text::ascii_lower(source.code);
    const bool taken =
        std::any_of(entries_.begin(), entries_.end(), [&](const auto& e) { return e->code_ == source.code; });
    if (source.code.empty() || taken) {
      warnings_.push_back(fmt::format("{}: reserved or embedded twice; skipped", source.code));
      continue;
    }
    auto entry = std::make_unique<LanguageEntry>(std::move(source), true);
    entry->plural_ = PluralRules::for_locale(plural_rules_locale(entry->code_));
    if (entry->plural_ == nullptr)
      warnings_.push_back(fmt::format("{}: no plural rules; plurals show in English", entry->code_));
    entries_.push_back(std::move(entry));
  }

  // A regional catalog falls back to the one of its language: the region is
  // the last subtag, so "sr-latn-rs" falls back to "sr-latn".
  for (std::size_t i = 2; i < entries_.size(); ++i) {
    LanguageEntry& entry = *entries_[i];
    entry.chain_.push_back(i);
    const std::size_t dash = entry.code_.rfind('-');
    if (dash != std::string::npos && is_region_code(std::string_view(entry.code_).substr(dash + 1))) {
      const std::string_view base = std::string_view(entry.code_).substr(0, dash);
      for (std::size_t j = 2; j < entries_.size(); ++j)
        if (entries_[j]->code_ == base)
          entry.chain_.push_back(j);
    }
  }
}

std::string plural_rules_locale(std::string_view code) {
  const std::string base = base_language(code);
  if (base != "pt")
    return base;
  std::string lowered = text::ascii_lower(code);
  std::replace(lowered.begin(), lowered.end(), '_', '-');
  for (std::string_view piece : split_on(std::string_view(lowered).substr(base.size()), '-'))
    if (is_region_code(piece))
      return piece == "br" ? "pt" : "pt-PT";
  return "pt-PT";
}

const TranslationState& global_state() {
  // English, "pseudo", then the catalogs built into the program.
  static const TranslationState state = [] {
    TranslationState built{language_sources(load_translations())};
    for (const std::string& warning : built.warnings())
      std::fprintf(stderr, "translations: %s\n", warning.c_str());
    return built;
  }();
  return state;
}

FoundLanguage find_language(const TranslationState& state, std::string_view code) {
  for (std::size_t i = 0; i < state.size(); ++i) {
    const LanguageEntry& entry = *state.entry(i);
    if (text::ascii_iequals(entry.code(), code))
      return {i == english_index || (i != pseudo_index && entry.embedded()), i};
  }
  return {false, 0};
}

std::string base_language(std::string_view code) {
  return text::ascii_lower(code.substr(0, std::min(code.find('-'), code.find('_'))));
}

bool language_is_rtl(std::string_view code) {
  std::string text = text::ascii_lower(text::trim_ascii(code));
  std::string_view modifier;
  if (const std::size_t at = text.find('@'); at != std::string::npos)
    modifier = std::string_view(text).substr(at + 1);
  std::string main = text.substr(0, std::min(text.find('.'), text.find('@')));
  std::replace(main.begin(), main.end(), '_', '-');
  const std::vector<std::string_view> pieces = split_on(main, '-');
  if (pieces.empty())
    return false;

  const std::string_view language = pieces.front();
  std::string_view script;
  std::string_view region;
  if (modifier == "cyrillic")
    script = "cyrl";
  else if (modifier == "latin")
    script = "latn";
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    if (pieces[i].size() == 4 && all_of(pieces[i], ascii::is_alpha)) {
      if (script.empty())
        script = pieces[i];
    } else if (is_region_code(pieces[i])) {
      region = pieces[i];
      break;
    }
  }

  if (std::ranges::find(known_scripts, script) != std::end(known_scripts))
    return is_rtl_script(script);
  if (const auto likely = likely_script(language, region))
    return is_rtl_script(*likely);
  return std::ranges::find(rtl_languages, language) != std::end(rtl_languages);
}

} // namespace tov::i18n
