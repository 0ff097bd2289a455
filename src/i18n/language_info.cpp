/*
 * Serves names for language codes from one constant table, either as a whole or one row at a time.
 * language_infos hands out a view over the rows without copying, while language_info scans them
 * from the top and returns a copy of the row it finds. The strings are views of literals, so a
 * code or name taken through either call stays valid for the whole run. The language window
 * depends on that, as it keeps such a code as its selection.
 */
#include "i18n/language_info.hpp"

#include "base/text_case.hpp"

namespace tov::i18n {
namespace {

// Codes must stay in lower case, because the window's search compares a lowered query with them
// directly. English must stay first, since open_at_first_start takes the front row when the wanted
// language has none. A bare code and its script or region forms are separate rows: sr is the
// Cyrillic form and sr-latn the Latin one, while Chinese has no bare zh row and is found only as
// zh-hans or zh-hant.
constexpr LanguageInfo infos[] = {
    {"en", "English", "English"},
    {"af", "Afrikaans", "Afrikaans"},
    {"am", "Amharic", "አማርኛ"},
    {"ar", "Arabic", "العربية"},
    {"as", "Assamese", "অসমীয়া"},
    {"az", "Azerbaijani", "Azərbaycan"},
    {"be", "Belarusian", "Беларуская"},
    {"bg", "Bulgarian", "Български"},
    {"bn", "Bangla", "বাংলা"},
    {"bs", "Bosnian", "Bosanski"},
    {"ca", "Catalan", "Català"},
    {"ca-es-valencia", "Valencian", "Valencià"},
    {"chr", "Cherokee", "ᏣᎳᎩ"},
    {"cs", "Czech", "Čeština"},
    {"cy", "Welsh", "Cymraeg"},
    {"da", "Danish", "Dansk"},
    {"de", "German", "Deutsch"},
    {"el", "Greek", "Ελληνικά"},
    {"es", "Spanish (Spain)", "Español (España)"},
    {"es-mx", "Spanish (Mexico)", "Español (México)"},
    {"et", "Estonian", "Eesti"},
    {"eu", "Basque", "Euskara"},
    {"fa", "Persian", "فارسی"},
    {"fi", "Finnish", "Suomi"},
    {"fil", "Filipino", "Filipino"},
    {"fr", "French (France)", "Français (France)"},
    {"fr-ca", "French (Canada)", "Français (Canada)"},
    {"ga", "Irish", "Gaeilge"},
    {"gd", "Scottish Gaelic", "Gàidhlig"},
    {"gl", "Galician", "Galego"},
    {"gu", "Gujarati", "ગુજરાતી"},
    {"he", "Hebrew", "עברית"},
    {"hi", "Hindi", "हिन्दी"},
    {"hr", "Croatian", "Hrvatski"},
    {"hu", "Hungarian", "Magyar"},
    {"hy", "Armenian", "Հայերեն"},
    {"id", "Indonesian", "Bahasa Indonesia"},
    {"is", "Icelandic", "Íslenska"},
    {"it", "Italian", "Italiano"},
    {"ja", "Japanese", "日本語"},
    {"ka", "Georgian", "ქართული"},
    {"kk", "Kazakh", "Қазақ тілі"},
    {"km", "Khmer", "ខ្មែរ"},
    {"kn", "Kannada", "ಕನ್ನಡ"},
    {"ko", "Korean", "한국어"},
    {"kok", "Konkani", "कोंकणी"},
    {"lb", "Luxembourgish", "Lëtzebuergesch"},
    {"lo", "Lao", "ລາວ"},
    {"lt", "Lithuanian", "Lietuvių"},
    {"lv", "Latvian", "Latviešu"},
    {"mi", "Maori", "Māori"},
    {"mk", "Macedonian", "Македонски"},
    {"ml", "Malayalam", "മലയാളം"},
    {"mr", "Marathi", "मराठी"},
    {"ms", "Malay", "Bahasa Melayu"},
    {"mt", "Maltese", "Malti"},
    {"nb", "Norwegian Bokmål", "Norsk bokmål"},
    {"ne", "Nepali", "नेपाली"},
    {"nl", "Dutch", "Nederlands"},
    {"nn", "Norwegian Nynorsk", "Norsk nynorsk"},
    {"or", "Odia", "ଓଡ଼ିଆ"},
    {"pa", "Punjabi", "ਪੰਜਾਬੀ"},
    {"pl", "Polish", "Polski"},
    {"pt", "Portuguese (Portugal)", "Português (Portugal)"},
    {"pt-br", "Portuguese (Brazil)", "Português (Brasil)"},
    {"quz", "Quechua", "Runasimi"},
    {"ro", "Romanian", "Română"},
    {"ru", "Russian", "Русский"},
    {"sk", "Slovak", "Slovenčina"},
    {"sl", "Slovenian", "Slovenščina"},
    {"sq", "Albanian", "Shqip"},
    {"sr", "Serbian (Cyrillic)", "Српски (ћирилица)"},
    {"sr-latn", "Serbian (Latin)", "Srpski (latinica)"},
    {"sv", "Swedish", "Svenska"},
    {"ta", "Tamil", "தமிழ்"},
    {"te", "Telugu", "తెలుగు"},
    {"th", "Thai", "ไทย"},
    {"tr", "Turkish", "Türkçe"},
    {"tt", "Tatar", "Татар"},
    {"ug", "Uyghur", "ئۇيغۇرچە"},
    {"uk", "Ukrainian", "Українська"},
    {"ur", "Urdu", "اردو"},
    {"uz", "Uzbek", "Oʻzbek"},
    {"vi", "Vietnamese", "Tiếng Việt"},
    {"zh-hans", "Chinese (Simplified)", "简体中文"},
    {"zh-hant", "Chinese (Traditional)", "繁體中文"},
};

} // namespace

std::span<const LanguageInfo> language_infos() {
  return infos;
}

std::optional<LanguageInfo> language_info(std::string_view code) {
  // A linear scan over whole codes; if two rows shared a code, the upper one would win.
  for (const LanguageInfo& info : infos)
    if (text::ascii_iequals(info.code, code))
      return info;
  return std::nullopt;
}

} // namespace tov::i18n
