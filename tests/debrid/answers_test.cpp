// The file-host members of two debrid services' answers, read strictly.

#include "debrid/answers.hpp"

#include <ostream>

#include <gtest/gtest.h>

namespace tov::debrid {
namespace {

// T is deduced from the reading function passed in. Tape::parse hands back a plain tape, not a
// result, so a text that does not parse shows up as an error from read or finish, and TRY returns
// it to the caller. Tape and reader end with this call, so T has to own what it holds.
template <class T> json::Result<T> read_with(json::Result<T> (*read)(json::Reader&), std::string_view text) {
  json::Tape tape = json::Tape::parse(text);
  json::Reader reader(tape);
  T value = TRY(read(reader));
  // A successful read is not enough: an error that only finish reports must fail the case too.
  TRY(reader.finish());
  return value;
}

// ---- Premiumize "aliases" ---------------------------------------------------

struct AliasCase {
  // Also the test's name suffix, so it must be unique among the cases and made of letters, digits
  // and underscores.
  const char* name;
  std::string json;
  std::optional<AliasTable> table; // none: the reading fails
  // Found by GoogleTest through argument-dependent lookup; a failing case then shows its JSON
  // instead of the struct's raw bytes.
  friend void PrintTo(const AliasCase& c, std::ostream* os) { *os << c.json; }
};

class AliasTableReading : public testing::TestWithParam<AliasCase> {};

TEST_P(AliasTableReading, GivesTheMapOrFails) {
  auto table = read_with(read_alias_table, GetParam().json);
  // An empty table is still a table: "{}" must succeed with no entries, while a case without a
  // table must fail, whatever the error says.
  if (GetParam().table) {
    ASSERT_TRUE(table) << table.error().message();
    EXPECT_EQ(*table, *GetParam().table);
  } else {
    EXPECT_FALSE(table);
  }
}

// A repeated host is no error here: in later_list_replaces "a.com" first gets x, then y and z, and
// ends with just y and z, not all three. One wrong element, such as the 7 after "b.com", fails the
// whole table.
INSTANTIATE_TEST_SUITE_P(
    Cases, AliasTableReading,
    testing::Values(
        AliasCase{"empty_object", "{}", AliasTable{}},
        AliasCase{"host_without_other_names", R"({"rapidgator.net": []})",
                  AliasTable{{"rapidgator.net", {}}}},
        AliasCase{"names_in_order",
                  R"({"1fichier.com": ["1fichier", "alterupload.com"], "uploaded.net": ["ul.to"]})",
                  AliasTable{{"1fichier.com", {"1fichier", "alterupload.com"}}, {"uploaded.net", {"ul.to"}}}},
        AliasCase{"later_list_replaces", R"({"a.com": ["x"], "a.com": ["y", "z"]})",
                  AliasTable{{"a.com", {"y", "z"}}}},
        AliasCase{"null_list", R"({"a.com": null})", std::nullopt},
        AliasCase{"string_list", R"({"a.com": "b.com"})", std::nullopt},
        AliasCase{"number_in_list", R"({"a.com": ["b.com", 7]})", std::nullopt},
        AliasCase{"null_in_list", R"({"a.com": [null]})", std::nullopt},
        AliasCase{"array_not_object", R"([["a.com", []]])", std::nullopt},
        AliasCase{"null_table", "null", std::nullopt}, AliasCase{"string_table", R"("a.com")", std::nullopt},
        AliasCase{"broken_text", R"({"a.com": ["b.com")", std::nullopt}),
    [](const auto& info) { return info.param.name; });

// ---- AllDebrid "data" -------------------------------------------------------

using Hosts = std::vector<std::string>;

// Three outcomes need both fields: a list, a successful null, and a failure. Since none is a valid
// result, ok has to tell it from a failure; hosts is not looked at when ok is false.
struct DataCase {
  const char* name;
  std::string json;
  bool ok;
  std::optional<Hosts> hosts; // when ok: none for null
  friend void PrintTo(const DataCase& c, std::ostream* os) { *os << c.json; }
};

class HostListReading : public testing::TestWithParam<DataCase> {};

TEST_P(HostListReading, GivesTheHostsNoneOrFails) {
  auto hosts = read_with(read_host_list_data, GetParam().json);
  if (GetParam().ok) {
    ASSERT_TRUE(hosts) << hosts.error().message();
    // Compares optionals, so null (none) and "{}" (an empty list) cannot pass for each other.
    EXPECT_EQ(*hosts, GetParam().hosts);
  } else {
    EXPECT_FALSE(hosts) << GetParam().json;
  }
}

// An array stands for the object by position: [["a.com"]] gives a.com and [] an empty list, but a
// second element fails. A missing "hosts" is an empty list, whereas "hosts": null fails, as does a
// second "hosts", unlike the repeated host in the alias table.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostListReading,
    testing::Values(
        DataCase{"null_is_no_list", "null", true, std::nullopt},
        DataCase{"empty_object_is_empty_list", "{}", true, Hosts{}},
        DataCase{"hosts", R"({"hosts": ["a.com", "b.net"]})", true, Hosts{"a.com", "b.net"}},
        DataCase{"unknown_members_skipped",
                 R"({"streams": {"x": [1, {"y": null}]}, "hosts": ["a.com"], "redirectors": ["r.io"]})", true,
                 Hosts{"a.com"}},
        DataCase{"only_unknown_members", R"({"streams": []})", true, Hosts{}},
        DataCase{"array_with_the_hosts", R"([["a.com"]])", true, Hosts{"a.com"}},
        DataCase{"empty_array", "[]", true, Hosts{}},
        DataCase{"array_of_two_values", R"([["a.com"], ["b.com"]])", false, std::nullopt},
        DataCase{"second_hosts_member", R"({"hosts": ["a.com"], "hosts": ["b.com"]})", false, std::nullopt},
        DataCase{"hosts_null", R"({"hosts": null})", false, std::nullopt},
        DataCase{"hosts_string", R"({"hosts": "a.com"})", false, std::nullopt},
        DataCase{"number_in_hosts", R"({"hosts": ["a.com", 1]})", false, std::nullopt},
        DataCase{"string_data", R"("a.com")", false, std::nullopt},
        DataCase{"number_data", "0", false, std::nullopt},
        DataCase{"boolean_data", "false", false, std::nullopt}),
    [](const auto& info) { return info.param.name; });

// A plain TEST without a parameter; the table's cases run under the prefix Cases/, so the shared
// suite name does not clash.
TEST(HostListReading, ReadsInsideTheWholeAnswer) {
  // The member is read where the answer's reader stands; the rest goes on.
  json::Tape tape = json::Tape::parse(R"({"status": "success", "data": {"hosts": ["a.com"]}, "x": 1})");
  json::Reader reader(tape);
  ASSERT_TRUE(reader.begin_object("answer"));
  std::optional<Hosts> hosts;
  // The key is an optional inside a result: an empty optional means the object has ended, while an
  // error stops the loop and leaves the verdict to the checks below.
  while (auto key = reader.next_key()) {
    ASSERT_TRUE(key);
    if (!*key)
      break;
    if (**key == "data") {
      auto data = read_host_list_data(reader);
      ASSERT_TRUE(data) << data.error().message();
      hosts = *data;
    } else {
      // Each value must be consumed before the next key is asked for, here those of "status" and
      // "x".
      ASSERT_TRUE(reader.skip_value());
    }
  }
  // Holds only if read_host_list_data took exactly its own value, leaving the reader able to go on
  // to "x" and the closing brace.
  EXPECT_TRUE(reader.finish());
  EXPECT_EQ(hosts, (Hosts{"a.com"}));
}

} // namespace
} // namespace tov::debrid
