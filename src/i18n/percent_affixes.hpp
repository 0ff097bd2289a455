#pragma once
// Where a locale puts the percent sign (the locale data's own percent
// patterns carry more than a program that prints "12,5 %" needs).

#include <string_view>

namespace tov::i18n {

struct PercentAffixes {
  std::string_view prefix;
  std::string_view suffix;
};

// The affixes of a locale id for Latin or native digits: the row of the
// longest leading part of the id ("ar-SA-u-nu-latn" finds ar-SA), ASCII
// case ignored; "%" behind the number when no row serves.
PercentAffixes percent_affixes(std::string_view locale_id, bool latin_digits);

} // namespace tov::i18n
