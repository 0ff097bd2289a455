// The address of a help page: its name, the interface language and the
// site root make it, with the translated copies under their language's
// prefix and the fragment kept as given.
#include "app/core/help/help_pages.hpp"

#include <gtest/gtest.h>

#include "app/core/app/action_hooks.hpp"

namespace tov::help {
namespace {

TEST(HelpPages, AddressOfEachPageInEachLanguage) {
  struct Case {
    const char* page;
    const char* language;
    const char* address; // after the site root
  } cases[] = {
      {"options.md", "fr", "/fr/help/options.html"},
      {"queues-and-scheduler.md#the-scheduler-window", "pt-BR",
       "/pt-br/help/queues-and-scheduler.html#the-scheduler-window"},
      {"options.md", "pt-PT", "/pt/help/options.html"},
      {"options.md", "es-419", "/es/help/options.html"},
      {"options.md", "zh-Hans", "/zh-hans/help/options.html"},
      {"options.md", "zh-Hant", "/help/options.html"},
      {"options.md", "en", "/help/options.html"},
      {"options.md", "en-GB", "/help/options.html"},
      {"options.md", "uk_UA", "/uk/help/options.html"},
      {"", "de", "/de/"},
      {"README.md", "en", "/help/"},
      {"README.md#install", "en", "/help/#install"},
      {"NOTES.MD", "en", "/help/NOTES.MD.html"},
      {"#top", "en", "/#top"},
      {"a#b#c", "en", "/help/a.html#b#c"},
      {"guides/first.md", "ja", "/ja/help/guides/first.html"},
      {".md", "en", "/help/.html"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(help_page_address(c.page, c.language), std::string(k_site_root) + c.address)
        << c.page << " in " << c.language;
}

TEST(HelpPages, ALinkGoesToTheProgramsOpener) {
  app::ActionHooks hooks;
  std::vector<std::string> opened;
  hooks.open_path = [&](std::string address) { opened.push_back(std::move(address)); };
  open_link(hooks, help_page_address("options.md", "de"));
  EXPECT_EQ(opened, std::vector<std::string>{"https://tolvane.org/de/help/options.html"});
}

} // namespace
} // namespace tov::help
