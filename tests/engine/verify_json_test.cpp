#include "engine/core/verify.hpp"

#include <ostream>

#include <gtest/gtest.h>

namespace tov::verify {
namespace {

std::string outcome(std::string_view text) {
  auto hash = json::read<Hash>(text);
  return hash ? json::write(*hash, json::Style::compact).value() : hash.error().description();
}

struct Case {
  std::string_view name;
  std::string_view text;
  std::string expected;
  friend void PrintTo(const Case& c, std::ostream* os) { *os << c.text; }
};

class HashForms : public testing::TestWithParam<Case> {};

TEST_P(HashForms, ReadStrictlyAndWriteLowerCase) {
  EXPECT_EQ(outcome(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HashForms,
    testing::Values(
        Case{"object", R"({"algo": "Sha1", "value": "DA39a3ee"})", R"({"algo":"Sha1","value":"da39a3ee"})"},
        Case{"either_order", R"({"value": "00", "algo": "Crc32", "extra": 1})",
             R"({"algo":"Crc32","value":"00"})"},
        Case{"algo_as_object", R"({"algo": {"Sha512": null}, "value": ""})",
             R"({"algo":"Sha512","value":""})"},
        Case{"array", R"(["Md5", "ff"])", R"({"algo":"Md5","value":"ff"})"},
        Case{"array_too_long", R"(["Md5", "ff", 1])", "trailing characters"},
        Case{"unknown_algo", R"({"algo": "SHA256", "value": "00"})",
             "unknown variant `SHA256`, expected one of `Crc32`, `Md5`, `Sha1`, `Sha256`, `Sha512`"},
        Case{"odd_length", R"({"algo": "Md5", "value": "abc"})",
             "invalid value: string \"abc\", expected an even number of hex digits"},
        Case{"not_hex", R"({"algo": "Md5", "value": "zz"})",
             "invalid value: string \"zz\", expected a string of hex digits"},
        Case{"missing_algo", R"({"value": "00"})", "missing field `algo`"},
        Case{"duplicate", R"({"algo": "Md5", "algo": "Md5", "value": "00"})", "duplicate field `algo`"}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
} // namespace tov::verify
