// The rules every door applies to an add's address, folder and name.
#include <gtest/gtest.h>

#include "ipc/add_rules.hpp"
#include "ipc/envelope.hpp"

namespace tov::ipc {
namespace {

using namespace std::string_literals;

TEST(AddRules, BadAddressesFoldersAndNamesAreRefusedWithTheirReason) {
  struct Case {
    const char* what;
    std::optional<std::string> url, dir, name;
    std::optional<AddFault> fault;
  };
  const std::string longest = "https://example.org/" + std::string(k_address_limit - 20, 'a');
  const Case cases[] = {
      {"plain", "https://example.org/f", std::nullopt, std::nullopt, std::nullopt},
      {"folder and name", "https://example.org/f", "/home/u/Downloads", "report.pdf", std::nullopt},
      {"non-ASCII folder", "https://example.org/f", "/home/u/Téléchargements", "café.txt", std::nullopt},
      {"longest address", longest, std::nullopt, std::nullopt, std::nullopt},
      {"padded longest address", "  " + longest + "\n", std::nullopt, std::nullopt, std::nullopt},
      {"address one byte too long", longest + "a", std::nullopt, std::nullopt, AddFault::address_too_long},
      {"NUL in address", "https://example.org/a\0b"s, std::nullopt, std::nullopt,
       AddFault::control_in_address},
      {"NUL in folder", "https://example.org/f", "/x/d\0y"s, std::nullopt, AddFault::control_in_folder},
      {"line feed in folder", "https://example.org/f", "/x/d\ny", std::nullopt, AddFault::control_in_folder},
      {"DEL in folder", "https://example.org/f", "/x/d\x7fy", std::nullopt, AddFault::control_in_folder},
      {"C1 control in folder", "https://example.org/f", "/x/d\u0085y", std::nullopt,
       AddFault::control_in_folder},
      {"empty folder", "https://example.org/f", "", std::nullopt, AddFault::folder_not_absolute},
      {"relative folder", "https://example.org/f", "rel_dir", std::nullopt, AddFault::folder_not_absolute},
      {"home shorthand", "https://example.org/f", "~", std::nullopt, AddFault::folder_not_absolute},
      {"dot folder", "https://example.org/f", "./d", std::nullopt, AddFault::folder_not_absolute},
      {"NUL in name", "https://example.org/f", std::nullopt, "plain\0.txt"s, AddFault::control_in_name},
      {"tab in name", "https://example.org/f", std::nullopt, "a\tb.txt", AddFault::control_in_name},
      {"escape in name", "https://example.org/f", std::nullopt, "a\x1b[31m.txt", AddFault::control_in_name},
  };
  for (const Case& c : cases) {
    Envelope request;
    request.url = c.url;
    request.dir = c.dir;
    request.name = c.name;
    auto checked = check_add_texts(request);
    if (c.fault) {
      ASSERT_FALSE(checked) << c.what;
      EXPECT_EQ(checked.error(), *c.fault) << c.what;
      EXPECT_FALSE(add_fault_text(checked.error()).empty()) << c.what;
    } else {
      EXPECT_TRUE(checked) << c.what;
    }
  }
}

TEST(AddRules, TheSentenceNamesTheBound) {
  EXPECT_EQ(add_fault_text(AddFault::address_too_long), "the address is longer than 8192 bytes");
  EXPECT_EQ(add_fault_text(AddFault::folder_not_absolute),
            "the folder must be a full path, one that begins with \"/\"");
}

} // namespace
} // namespace tov::ipc
