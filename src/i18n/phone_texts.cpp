/*
 * Builds the translated texts of the phone page in one language. That language comes from the
 * browser's list, or from the fallback index when no item matches. Two fixed tables of English
 * texts are then looked up in it, and a text without a translation stays English. The English text
 * is both the catalog key and the key in the result, so rewording an entry changes both.
 */
#include "i18n/phone_texts.hpp"

#include "base/white_space.hpp"
#include "i18n/i18n.hpp"
#include "i18n/locale.hpp"

namespace tov::i18n {
namespace {

// Placeholders such as {n} and {queue} are not filled here; they go out as part of the text.
constexpr std::string_view interface_texts[] = {
    "More",
    "Forget this device",
    "Pair with Kestrun Download Manager",
    "On the computer, open Options, then Remote, and click Pair a device. Enter the code it shows.",
    "Code",
    "This device's name",
    "Pair",
    "Address or magnet link",
    ".torrent file",
    "Choose a .torrent file",
    "Category",
    "When",
    "Add",
    "All",
    "Unfinished",
    "Finished",
    "No downloads here.",
    "Delete the file too",
    "Cancel",
    "Remove",
    "Wrong code. Tries left: {n}",
    "Wrong code. Show a new code in TOV and try again.",
    "TOV shows no code now. Click Pair a device there first.",
    "Wait a moment, then try again.",
    "TOV does not answer. Check that it is running and on the same network.",
    "TOV does not answer. Trying again...",
    "{size} free",
    "Automatic (by file type)",
    "Start now",
    "Wait in {queue}",
    "Stop",
    "Start",
    "Pause",
    "{done} of {size}",
    "TOV could not do it.",
    "Remove {name} from the list?",
    "This file is too large to be a torrent.",
    "Added. TOV is reading the torrent: it joins the list in a moment.",
    "Added.",
    "TOV cannot download this address.",
    "This is not a torrent file.",
    "TOV could not add it.",
    "Forget this device? It needs a new code to connect again.",
    "Queued",
    "Downloading",
    "Stopped",
    "Complete",
    "Error",
    // Category and queue names.
    "General",
    "Compressed",
    "Documents",
    "Music",
    "Programs",
    "Video",
    "Torrents",
    "Main download queue",
    "Synchronization queue",
};

constexpr std::string_view unit_texts[] = {"{n} KB", "{n} MB", "{n} GB", "{n} KB/sec", "{n} MB/sec"};

// Items are tried in list order: for "fr-CH,fr;q=0.9" first "fr-CH", then "fr". An empty list
// returns the fallback.
std::size_t chosen_language(const TranslationState& state, std::size_t fallback, std::string_view languages) {
  while (true) {
    const std::size_t comma = languages.find(',');
    std::string_view item = languages.substr(0, comma);
    // The cut at ";" comes before the trim, so "de ; q=0.8" also gives "de".
    item = text::trim(item.substr(0, item.find(';')));
    if (!item.empty())
      if (const auto index = match_language(state, item))
        return *index;
    if (comma == std::string_view::npos)
      return fallback;
    // After a trailing comma this leaves an empty view, and the next round ends with the fallback.
    languages.remove_prefix(comma + 1);
  }
}

} // namespace

PhoneTexts phone_page_texts(const TranslationState& state, std::size_t fallback, std::string_view languages) {
  const std::size_t index = chosen_language(state, fallback, languages);
  PhoneTexts out;
  const LanguageEntry* entry = state.entry(index);
  out.language = entry ? entry->code() : std::string("en");
  out.rtl = language_is_rtl(out.language);
  for (std::string_view text : interface_texts) {
    const CatalogKey keys[] = {{"", text}};
    out.texts.emplace(text, catalog_lookup(state, index, keys).value_or(text));
  }
  for (std::string_view text : unit_texts) {
    // The text is offered both in the context "unit" and without one, so a catalog entry lacking
    // the context can still serve.
    const CatalogKey keys[] = {{"unit", text}, {"", text}};
    // The "unit:" prefix keeps these keys apart from the interface texts in the same map.
    out.texts.emplace("unit:" + std::string(text), catalog_lookup(state, index, keys).value_or(text));
  }
  return out;
}

PhoneTexts phone_page_texts(std::string_view languages) {
  const TranslationState& state = global_state();
  // The current language is read on each call, so the fallback follows a language change.
  return phone_page_texts(state, current_language_index(), languages);
}

} // namespace tov::i18n
