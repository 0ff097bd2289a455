#pragma once
// The texts of the remote-control page phones load: a fixed set of English
// texts translated into the language the phone's browser asks for.

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

#include "i18n/language.hpp"

namespace tov::i18n {

struct PhoneTexts {
  std::string language;                     // the chosen table entry's code ("fr-ca"); "en" outside the table
  std::map<std::string, std::string> texts; // every key of the set, by key
  bool rtl = false;
};

// `languages` is the browser's list as in Accept-Language ("fr-CH,fr;q=0.9");
// the first tag a language of `state` serves decides, weights ignored; when
// none does, the language at `fallback`. Unit texts ("{n} MB") are looked up
// in the context "unit" under the keys "unit:{n} MB". Any thread.
PhoneTexts phone_page_texts(const TranslationState& state, std::size_t fallback, std::string_view languages);

// The same with the program's table, falling back to the current language.
PhoneTexts phone_page_texts(std::string_view languages);

// What the server holds: callable from any of its threads.
using PhonePageTexts = PhoneTexts (*)(std::string_view languages);

} // namespace tov::i18n
