#pragma once
// The translation state: the table of languages that lookups index, each
// with its fallback chain, plural rules and (lazily loaded) catalog.
// Index 0 is English, the language of the source texts; index 1 is the
// reserved "pseudo" entry; embedded languages follow.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "i18n/plural.hpp"

namespace tov::i18n {

inline constexpr std::size_t english_index = 0;
inline constexpr std::size_t pseudo_index = 1;

// Translations of one language keyed by (context, English text), in one
// table: a lookup is one hash lookup and allocates nothing.
class Catalog {
public:
  // The first row for a key is kept; later ones are ignored.
  void add(std::string_view context, std::string_view source, std::string translation);
  // Replaces any translation of the key.
  void set(std::string_view context, std::string_view source, std::string translation);
  const std::string* find(std::string_view context, std::string_view source) const;
  // The same for the English text `head` + "|" + `tail` (a plural row's
  // key), without joining them.
  const std::string* find_joined(std::string_view context, std::string_view head, std::string_view tail) const;
  bool empty() const { return texts_.empty(); }

  // A key as stored, and as looked up: the English text in up to three
  // pieces read as one.
  struct Key {
    std::string context;
    std::string source;
  };
  struct KeyView {
    std::string_view context;
    std::string_view pieces[3];
  };

private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(const Key& key) const;
    std::size_t operator()(const KeyView& key) const;
  };
  struct Equal {
    using is_transparent = void;
    bool operator()(const Key& a, const Key& b) const { return a.context == b.context && a.source == b.source; }
    bool operator()(const KeyView& a, const Key& b) const;
    bool operator()(const Key& a, const KeyView& b) const { return (*this)(b, a); }
  };
  const std::string* find_view(const KeyView& key) const;
  std::unordered_map<Key, std::string, Hash, Equal> texts_;
};

// Catalog hash lookups made so far by this thread (for the benchmarks).
std::uint64_t catalog_probes();

// One language as the set-up hands it over: its code and its catalog texts
// ("common", then "app"), parsed when a lookup first reaches the language;
// or, instead of the texts, a function that makes the catalog.
struct LanguageSource {
  std::string code;
  std::function<Catalog()> load;
  std::string common = {};
  std::string app = {};
};

class LanguageEntry {
public:
  LanguageEntry(std::string code, std::function<Catalog()> load, bool embedded);
  LanguageEntry(LanguageSource source, bool embedded);

  // ASCII lower case ("en", "pseudo", "pt-br").
  const std::string& code() const { return code_; }
  // The languages a lookup tries, in order; empty for English and "pseudo".
  std::span<const std::size_t> fallback_chain() const { return chain_; }
  // Null for English, "pseudo" and languages without rules in the locale data.
  const PluralRules* plural_rules() const { return plural_.get(); }
  // Forms an "@plural" translation of this language holds.
  std::size_t plural_form_count() const { return plural_ ? plural_->forms().size() : 1; }
  bool embedded() const { return embedded_; }

  // Parsed on the first call, by one thread while others wait; kept for
  // the rest of the run, so references into it stay valid.
  const Catalog& catalog() const;

  // The language's own name from its catalog texts' "@id" "language.name"
  // row, looked up once; none when they hold no good such row.
  const std::optional<std::string>& native_name() const;

private:
  friend class TranslationState;
  std::string code_;
  std::vector<std::size_t> chain_;
  std::unique_ptr<PluralRules> plural_;
  bool embedded_;
  std::function<Catalog()> load_;
  std::string common_;
  std::string app_;
  mutable std::once_flag loaded_;
  mutable Catalog catalog_;
  mutable std::once_flag named_;
  mutable std::optional<std::string> native_name_;
};

class TranslationState {
public:
  // English, "pseudo", then every source in order. Sources whose code is
  // "en", "pseudo", empty or already taken are left out with a warning.
  explicit TranslationState(std::vector<LanguageSource> sources);

  // What the set-up found wrong ("xx: reserved or embedded twice; skipped",
  // "xx: no plural rules; plurals show in English"), in order.
  const std::vector<std::string>& warnings() const { return warnings_; }

  std::size_t size() const { return entries_.size(); }
  // Null when index is outside the table.
  const LanguageEntry* entry(std::size_t index) const {
    return index < entries_.size() ? entries_[index].get() : nullptr;
  }

private:
  std::vector<std::unique_ptr<LanguageEntry>> entries_;
  std::vector<std::string> warnings_;
};

// The process-wide table, built on the first call; never rebuilt or freed.
// This build embeds no catalogs, so it holds English and "pseudo" only.
const TranslationState& global_state();

// The rules a language's "@plural" rows follow: those of its language part,
// except that Portuguese outside Brazil takes Portugal's (0 is "other"
// there, "one" in Brazil).
std::string plural_rules_locale(std::string_view code);

struct FoundLanguage {
  bool found;
  std::size_t index;
};

// The entry whose code equals `code` without regard to ASCII case. Found for
// English and embedded languages, never for "pseudo".
FoundLanguage find_language(const TranslationState& state, std::string_view code);

// The part before the first "-" or "_", ASCII lower case: pt-br gives pt.
std::string base_language(std::string_view code);

// Exactly two ASCII letters or exactly three ASCII digits.
bool is_region_code(std::string_view text);

// The script (lower case, "arab") a language (lower case) is usually
// written in within a region (two letters, any case), where that differs
// from the language's usual script.
std::optional<std::string_view> likely_script(std::string_view language, std::string_view region);

// True when the script of a language code (given in the code, else likely
// for its region, else the language's usual one) is written right to left.
bool language_is_rtl(std::string_view code);

} // namespace tov::i18n
