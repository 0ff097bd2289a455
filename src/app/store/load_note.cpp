/*
 * Turns a LoadNote into the text the user or the log gets. note_text takes a first sentence from
 * what_happened by the note's trouble, has it translated if asked, fills its placeholders, and
 * then appends sentences on where the kept and replaced parts came from. English texts are looked
 * up with their placeholders still in them and filled afterwards, so rewording one here also
 * changes what i18n is asked for. The helpers only read the note; those whose result is appended
 * return text that starts with a space, or nothing.
 */
#include "app/store/load_note.hpp"

#include <algorithm>
#include <array>

#include "i18n/i18n.hpp"
#include "i18n/placeholder.hpp"

namespace tov::store {
namespace {

// The result may view `english` itself, so that text must outlive it; the callers here pass string
// literals.
std::string_view text_in(Language language, std::string_view english) {
  return language == Language::translated ? i18n::tr(english) : english;
}

// The form of a counted text for `count`, {n} filled.
std::string counted(Language language, std::uint64_t count, std::string_view singular,
                    std::string_view plural) {
  // tr_plural gets both forms and the count, because a language may divide counts otherwise than
  // into one and many.
  if (language == Language::translated)
    return i18n::tr_plural(count, singular, plural);
  // Only 1 takes the singular: a count of 0 reads "The 0 downloads".
  return i18n::format_named(count == 1 ? singular : plural, {{"n", std::to_string(count)}});
}

// Returns the English sentence with its placeholders open; note_text translates and fills it. A
// name used in braces here must be among those note_text supplies.
std::string_view what_happened(const LoadNote& note) {
  switch (note.trouble) {
  case ListTrouble::set_aside:
    return "The download list {list} could not be read ({reason}); it was set aside as {aside}.";
  case ListTrouble::items_left_out:
    // The plural names its number {count}, which note_text fills from items_left_out; the {n} of
    // `counted` plays no part here.
    return note.items_left_out == 1
               ? "One download in the list {list} could not be read ({reason}); the file was copied to "
                 "{aside} and the other downloads are kept."
               : "{count} downloads in the list {list} could not be read ({reason}); the file was copied to "
                 "{aside} and the other downloads are kept.";
  case ListTrouble::cut_off:
    return "The download list {list} is damaged ({reason}); the file was copied to {aside}.";
  case ListTrouble::settings_reset:
    // A single unread setting gets a sentence that already says where its value came from, so
    // settings_from adds nothing to it. The given-twice case is tested first, since the plain size
    // test below would match it too.
    if (note.unread_settings.size() == 1 && note.unread_settings.front().again)
      return "The setting {keys} in the download list {list} is given twice ({reason}); its first value is "
             "kept, and the file was copied to {aside}.";
    if (note.unread_settings.size() == 1)
      return note.settings_from_backup.empty()
                 ? "The setting {keys} in the download list {list} could not be read ({reason}) and is back "
                   "at "
                   "its default; the file was copied to {aside}."
                 : "The setting {keys} in the download list {list} could not be read ({reason}); it is taken "
                   "from the backup {backup}, and the file was copied to {aside}.";
    // One sentence can put all the settings at their defaults only if the backup gave none and no
    // key was given twice. Otherwise the origin is left open here and settings_from names it key
    // by key; its early return tests the same condition, so the two must change together.
    return note.settings_from_backup.empty() &&
                   std::ranges::none_of(note.unread_settings, [](const auto& s) { return s.again; })
               ? "Some settings in the download list {list} could not be read ({keys}) and are back at their "
                 "defaults; the file was copied to {aside}."
               : "Some settings in the download list {list} could not be read ({keys}); the file was copied "
                 "to "
                 "{aside}.";
  case ListTrouble::parts_reset:
    return "Parts of the download list {list} could not be read ({keys}: {reason}); the file was copied to "
           "{aside} and the rest of the list is kept.";
  case ListTrouble::missing:
    return "The download list {list} is missing.";
  case ListTrouble::backup_damaged:
    // Without a copy the wording drops {aside}, which would otherwise be filled with an empty
    // path.
    return note.aside ? "The backup {list} of the download list is damaged ({reason}); it was copied to "
                        "{aside}, and what reads in it is used."
                      : "The backup {list} of the download list is damaged ({reason}); what reads in it is "
                        "used.";
  case ListTrouble::left_alone:
    return "The download list {list} cannot be used ({reason}); it is left as it is and will not be "
           "saved over while the program runs.";
  }
  // Reached only by a value that is none of the enumerators, as each case above returns.
  return "";
}

// What of a damaged list was kept, and where each part came from.
std::string cut_off_parts(const LoadNote& note, Language language) {
  const std::string backup = note.backup_used ? note.backup_used->string() : std::string();
  std::string out;
  // Each sentence brings its own leading space, so the result can be appended straight to the
  // first one. `counted` has filled {n} by now and {backup} is filled here in a second pass, so
  // the first pass has to leave {backup} standing.
  auto add = [&](std::string sentence) {
    out += ' ';
    out += i18n::format_named(sentence, {{"backup", backup}});
  };
  if (note.items_whole)
    add(counted(language, note.items_kept, "Its one download is kept.", "All its {n} downloads are kept."));
  else
    add(counted(language, note.items_kept, "The one download of it that reads whole is kept.",
                "The {n} downloads of it that read whole are kept."));
  // A loss is spoken of only when the damage cost items: with items_whole set and nothing from the
  // backup, no sentence is added.
  if (note.items_from_backup > 0)
    add(counted(language, note.items_from_backup,
                "One download the damage cost is taken from the backup {backup}.",
                "{n} downloads the damage cost are taken from the backup {backup}."));
  else if (!note.items_whole)
    add(std::string(text_in(language, note.backup_used
                                          ? "The backup {backup} holds no download the damage cost."
                                          : "Downloads in the damaged part are lost: no backup reads.")));
  // `texts` holds a sentence for each TakenFrom value in enumerator order, and `broken_inside`
  // other wordings for the last three. Reordering or extending the enum means changing both tables
  // at both calls.
  auto from = [&](TakenFrom taken, std::array<std::string_view, 6> texts,
                  std::array<std::string_view, 3> broken_inside, bool inside) {
    const auto at = static_cast<std::size_t>(taken);
    // `inside` matters only from file_and_backup (3) on, where part of the file's own entries
    // survive. For file_and_defaults (4) it picks broken_inside[1], and without it texts[4]; both
    // tell of the same origin.
    return std::string(text_in(language, inside && at >= 3 ? broken_inside[at - 3] : texts[at]));
  };
  add(from(note.settings_from,
           {"Its settings are kept.", "Its settings were damaged: they are taken from the backup {backup}.",
            "Its settings were damaged: they are back at their defaults.",
            "Its settings were cut short: those that read whole are kept, and the others are taken from the "
            "backup {backup}.",
            "Its settings were cut short: those that read whole are kept, and the others are back at their "
            "defaults.",
            "Its settings were cut short: those that read whole are kept, the others are taken from the "
            "backup {backup} where it holds them, and the rest are back at their defaults."},
           {"Some of its settings were damaged: those that read whole are kept, and the others are taken "
            "from the backup {backup}.",
            "Some of its settings were damaged: those that read whole are kept, and the others are back at "
            "their defaults.",
            "Some of its settings were damaged: those that read whole are kept, the others are taken from "
            "the backup {backup} where it holds them, and the rest are back at their defaults."},
           note.settings_broken_inside));
  // The order is the same as for the settings, but queues found nowhere are called lost, and only
  // when none is kept do the two built-in ones stand in.
  add(from(note.queues_from,
           {"Its queues are kept.", "Its queues were damaged: they are taken from the backup {backup}.",
            "Its queues were damaged: the two built-in queues take their place.",
            "Its queues were cut short: those that read whole are kept, and the others are taken from the "
            "backup {backup}.",
            "Its queues were cut short: those that read whole are kept; the others are lost.",
            "Its queues were cut short: those that read whole are kept, the others are taken from the "
            "backup {backup} where it holds them, and the rest are lost."},
           {"Some of its queues were damaged: those that read whole are kept, and the others are taken from "
            "the backup {backup}.",
            "Some of its queues were damaged: those that read whole are kept; the others are lost.",
            "Some of its queues were damaged: those that read whole are kept, the others are taken from the "
            "backup {backup} where it holds them, and the rest are lost."},
           note.queues_broken_inside));
  return out;
}

// An empty list gives an empty string, which backup_parts tests to leave a sentence out.
std::string joined(const std::vector<std::string>& keys) {
  std::string out;
  for (const auto& key : keys) {
    if (!out.empty())
      out += ", ";
    out += key;
  }
  return out;
}

// Lists the settings as they come, then the members whose keys are not there yet. Settings a, a
// and members a, b, b give "a, a, b".
std::string setting_keys(const LoadNote& note) {
  std::vector<std::string> keys;
  for (const auto& unread : note.unread_settings)
    keys.push_back(unread.key);
  for (const auto& unread : note.unread_members)
    if (std::ranges::find(keys, unread.key) == keys.end())
      keys.push_back(unread.key);
  return joined(keys);
}

// Where each of several settings that did not read came from.
std::string settings_from(const LoadNote& note, Language language) {
  const bool any_twice = std::ranges::any_of(note.unread_settings, [](const auto& s) { return s.again; });
  // Nothing to add when the first sentence has told it all: for one setting, or when all went back
  // to their defaults.
  if (note.unread_settings.size() < 2 || (note.settings_from_backup.empty() && !any_twice))
    return {};
  std::vector<std::string> defaults, twice;
  for (const auto& unread : note.unread_settings) {
    // A key the backup gave goes in neither list, and a repeated key goes in a list once. With a,
    // b (given twice) and c unread and c from the backup, the text names c as taken, b as given
    // twice and a as back at its default.
    auto& into = unread.again ? twice : defaults;
    if (std::ranges::find(note.settings_from_backup, unread.key) == note.settings_from_backup.end() &&
        std::ranges::find(into, unread.key) == into.end())
      into.push_back(unread.key);
  }
  std::string out;
  if (!note.settings_from_backup.empty() && note.backup_used)
    out += ' ' + i18n::format_named(
                     text_in(language, "Taken from the backup {backup}: {keys}."),
                     {{"backup", note.backup_used->string()}, {"keys", joined(note.settings_from_backup)}});
  if (!twice.empty())
    out += ' ' + i18n::format_named(text_in(language, "Given twice, their first values kept: {keys}."),
                                    {{"keys", joined(twice)}});
  if (!defaults.empty())
    out += ' ' + i18n::format_named(text_in(language, "Back at their defaults: {keys}."),
                                    {{"keys", joined(defaults)}});
  return out;
}

// Where each part that did not read came from.
std::string parts_from(const LoadNote& note, Language language) {
  // There is no early return as in settings_from: the parts_reset sentence does not say where the
  // values came from, so it is told here even for a single part.
  std::vector<std::string> defaults, twice;
  for (const auto& unread : note.unread_members) {
    auto& into = unread.again ? twice : defaults;
    if (std::ranges::find(note.members_from_backup, unread.key) == note.members_from_backup.end() &&
        std::ranges::find(into, unread.key) == into.end())
      into.push_back(unread.key);
  }
  std::string out;
  if (!twice.empty())
    out += ' ' + i18n::format_named(text_in(language, "Given twice, their first values kept: {keys}."),
                                    {{"keys", joined(twice)}});
  if (!note.members_from_backup.empty() && note.backup_used)
    out += ' ' + i18n::format_named(
                     text_in(language, "Taken from the backup {backup}: {keys}."),
                     {{"backup", note.backup_used->string()}, {"keys", joined(note.members_from_backup)}});
  // A key here may stand for a member of which only some entries did not read, hence the wording
  // that allows for the rest being kept.
  if (!defaults.empty())
    out += ' ' + i18n::format_named(
                     text_in(language, "Back at their defaults, or without what did not read: {keys}."),
                     {{"keys", joined(defaults)}});
  return out;
}

// Where what did not read in a damaged backup came from.
std::string backup_parts(const LoadNote& note, Language language) {
  std::string out;
  // Covers settings and other members together, as a damaged backup can have both unread.
  const std::string keys = setting_keys(note);
  if (note.items_left_out > 0)
    out += ' ' + counted(language, note.items_left_out, "One download in it does not read.",
                         "{n} downloads in it do not read.");
  if (!keys.empty())
    out += ' ' + i18n::format_named(text_in(language, "What does not read in it: {keys}."), {{"keys", keys}});
  std::vector<std::string> taken = note.settings_from_backup;
  taken.insert(taken.end(), note.members_from_backup.begin(), note.members_from_backup.end());
  // An older backup that gave nothing adds no sentence; the text below about defaults and losses
  // is for when there is none.
  if (note.backup_used && (note.items_from_backup > 0 || !taken.empty())) {
    std::string what = joined(taken);
    // The downloads go before the keys: 3 items and the key a give "3 downloads, a". The number is
    // filled in before the phrase becomes the value of {what}.
    if (note.items_from_backup > 0)
      what = counted(language, note.items_from_backup, "one download", "{n} downloads") +
             (what.empty() ? "" : ", " + what);
    out += ' ' + i18n::format_named(text_in(language, "Taken from the older backup {backup}: {what}."),
                                    {{"backup", note.backup_used->string()}, {"what", what}});
  } else if (!note.backup_used) {
    out += ' ' + std::string(text_in(language, "No older backup reads: what does not read in it is back at "
                                               "its default or lost."));
  }
  return out;
}

} // namespace

std::string note_text(const LoadNote& note, Language language) {
  const std::string list = note.list_path.string();
  const std::string aside = note.aside ? note.aside->string() : std::string();
  const std::string count = std::to_string(note.items_left_out);
  const std::string keys = setting_keys(note);
  std::string reason = note.reason;
  // The only settings_reset sentences that show {reason} are those for a single setting, so the
  // first entry's reason is the right one; the sentences for several name the keys instead.
  if (note.trouble == ListTrouble::settings_reset && !note.unread_settings.empty())
    reason = note.unread_settings.front().reason;
  const std::string backup = note.backup_used ? note.backup_used->string() : std::string();
  // The whole set of values is passed whatever the trouble; a sentence uses the ones it names.
  std::string text = i18n::format_named(text_in(language, what_happened(note)), {{"list", list},
                                                                                 {"reason", reason},
                                                                                 {"aside", aside},
                                                                                 {"count", count},
                                                                                 {"keys", keys},
                                                                                 {"backup", backup}});
  if (note.trouble == ListTrouble::cut_off)
    return text + cut_off_parts(note, language);
  if (note.trouble == ListTrouble::parts_reset)
    return text + parts_from(note, language);
  // Tested ahead of the plain items_left_out return below, which would otherwise drop the sentence
  // about the backup.
  if (note.trouble == ListTrouble::items_left_out && note.items_from_backup > 0 && note.backup_used)
    return text + ' ' +
           i18n::format_named(counted(language, note.items_from_backup,
                                      "One of them is taken whole from the backup {backup}.",
                                      "{n} of them are taken whole from the backup {backup}."),
                              {{"backup", note.backup_used->string()}});
  if (note.trouble == ListTrouble::settings_reset)
    return text + settings_from(note, language);
  if (note.trouble == ListTrouble::backup_damaged)
    return text + backup_parts(note, language);
  if (note.trouble == ListTrouble::items_left_out)
    return text;
  // Left for set_aside, missing and left_alone, where nothing of the file itself is used: the
  // downloads are the backup's or there are none.
  text += ' ';
  if (note.backup_used)
    text += i18n::format_named(text_in(language, "The downloads are taken from the backup {backup}."),
                               {{"backup", note.backup_used->string()}});
  else
    text += text_in(language, "The program starts with an empty download list.");
  return text;
}

} // namespace tov::store
