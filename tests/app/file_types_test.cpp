// File-type lists as typed, and the rows of the downloaded-types table.

#include "app/model/file_types.hpp"

#include <gtest/gtest.h>

namespace tov::model {
namespace {

using List = std::vector<std::string>;

TEST(SplitTypes, CleansEachPieceAndLowersOnlyWhenAsked) {
  struct Case {
    std::string_view types;
    List lowered;
    List as_typed;
  };
  for (const auto& c : std::vector<Case>{
           {"*.ZIP, .rar;7z", {"zip", "rar", "7z"}, {"ZIP", "rar", "7z"}},
           {"*.*.TAR ..Gz", {"tar", "gz"}, {"TAR", "Gz"}},
           {"*. x", {"x"}, {"x"}},                               // a piece that is only "*." gives nothing
           {"Part. tar.", {"part.", "tar."}, {"Part.", "tar."}}, // a trailing dot stays
           {"*", {"*"}, {"*"}},
           {"*.*", {"*"}, {"*"}},
           {" ,; \t\n", {}, {}},
           // Unicode white space separates too; other letters keep their case.
           {"MP3\u00A0Ña\u3000flac", {"mp3", "Ña", "flac"}, {"MP3", "Ña", "flac"}},
       }) {
    SCOPED_TRACE(c.types);
    EXPECT_EQ(split_types(c.types), c.lowered);
    EXPECT_EQ(split_types_as_typed(c.types), c.as_typed);
  }
}

TEST(FileTypeRows, ListsTheGivenTypesThenTheFoundOnesTheyLack) {
  const std::vector<TypeCount> listed{{"zip", 12}, {"MKV", 3000}};
  const std::vector<TypeCount> found{{"ZIP", 5}, {"mkv", 1}, {"iso", 1234}};
  EXPECT_EQ(file_type_rows(listed, found),
            (std::vector<TypeRow>{{"zip", "12"}, {"MKV", "3000"}, {"iso", "1234 (auto)"}}));
  EXPECT_EQ(file_type_rows({}, {}), std::vector<TypeRow>{});
}

} // namespace
} // namespace tov::model
