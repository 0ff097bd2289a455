#include "app/store/load_note.hpp"

#include "i18n/i18n.hpp"
#include "i18n/placeholder.hpp"

namespace tov::store {
namespace {

std::string_view text_in(Language language, std::string_view english) {
  return language == Language::translated ? i18n::tr(english) : english;
}

std::string_view what_happened(const LoadNote& note) {
  switch (note.trouble) {
  case ListTrouble::set_aside:
    return "The download list {list} could not be read ({reason}); it was set aside as {aside}.";
  case ListTrouble::items_left_out:
    return note.items_left_out == 1
               ? "One download in the list {list} could not be read ({reason}); the file was copied to "
                 "{aside} and the other downloads are kept."
               : "{count} downloads in the list {list} could not be read ({reason}); the file was copied to "
                 "{aside} and the other downloads are kept.";
  case ListTrouble::cut_off:
    return note.items_kept == 1
               ? "The download list {list} is damaged ({reason}); the one download before the damage is "
                 "kept, "
                 "those after it are lost, and the file was copied to {aside}."
               : "The download list {list} is damaged ({reason}); the {kept} downloads before the damage are "
                 "kept, those after it are lost, and the file was copied to {aside}.";
  case ListTrouble::settings_reset:
    return note.unread_settings.size() == 1
               ? "The setting {keys} in the download list {list} could not be read ({reason}) and is back at "
                 "its default; the file was copied to {aside}."
               : "Some settings in the download list {list} could not be read ({keys}) and are back at their "
                 "defaults; the file was copied to {aside}."
  case ListTrouble::left_alone:
    return "The download list {list} cannot be used ({reason}); it is left as it is and will not be "
           "saved over while the program runs.";
  }
  return "";
}

std::string setting_keys(const LoadNote& note) {
  std::string keys;
  for (const auto& unread : note.unread_settings) {
    if (!keys.empty())
      keys += ", ";
    keys += unread.key;
  }
  return keys;
}

} // namespace

std::string note_text(const LoadNote& note, Language language) {
  const std::string list = note.list_path.string();
  const std::string aside = note.aside ? note.aside->string() : std::string();
  const std::string count = std::to_string(note.items_left_out);
  const std::string kept = std::to_string(note.items_kept);
  const std::string keys = setting_keys(note);
  std::string reason = note.reason;
  if (note.trouble == ListTrouble::settings_reset && !note.unread_settings.empty())
    reason = note.unread_settings.front().reason;
  std::string text = i18n::format_named(text_in(language, what_happened(note)), {{"list", list},
                                                                                 {"reason", reason},
                                                                                 {"aside", aside},
                                                                                 {"count", count},
                                                                                 {"kept", kept},
                                                                                 {"keys", keys}});
  if (note.trouble == ListTrouble::items_left_out || note.trouble == ListTrouble::cut_off ||
      note.trouble == ListTrouble::settings_reset)
    return text;
  text += ' ';
  if (note.backup_used)
    text += i18n::format_named(text_in(language, "The downloads are taken from the backup {backup}."),
                               {{"backup", note.backup_used->string()}});
  else
    text += text_in(language, "The program starts with an empty download list.");
  return text;
}

} // namespace tov::store
