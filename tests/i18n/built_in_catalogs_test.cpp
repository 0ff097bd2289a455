// The catalogs built into the program: packed at build time into one Brotli
// stream with a table of codes and places, unpacked once. Two catalogs of
// this folder are packed by the same build step as the program's own, to
// show that a catalog added to the tree is shipped and its language chosen;
// the program itself ships exactly the catalogs of assets/translations.
#include "i18n/translations.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include "i18n/catalog.hpp"
#include "i18n/i18n.hpp"
#include "i18n/language.hpp"
#include "test_catalogs.hpp"

namespace tov::i18n {
namespace {

namespace fs = std::filesystem;

// Views that own no bytes: what packed_catalog_files() hands out must outlive them. The two belong
// together, as the index gives byte ranges in the text the stream unpacks to.
struct Packed {
  std::span<const unsigned char> stream;
  std::string_view index;
};

Packed packed() {
  // A file that is not found leaves its member empty and fails nothing here; the first test
  // asserts that the stream is not empty before it unpacks it.
  Packed out;
  for (const embed::File& file : test::packed_catalog_files()) {
    if (file.path == "catalogs.br")
      out.stream = file.bytes;
    else if (file.path == "catalogs.index")
      out.index = std::string_view(reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size());
  }
  return out;
}

// A file that cannot be opened reads as "", so a wrong path shows up as a mismatch with the
// unpacked text.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<unsigned char> brotli(std::string_view text) {
  std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  // Goes in as the buffer's room and comes back as the number of bytes written. Without the resize
  // below, the unused rest would follow the stream, and unpack_catalogs refuses bytes after its
  // end.
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                                    reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data()));
  out.resize(size);
  return out;
}

TEST(BuiltInCatalogs, APackedCatalogIsUnpackedAndItsLanguageChosen) {
  const Packed in = packed();
  ASSERT_FALSE(in.stream.empty());
  auto unpacked = unpack_catalogs(in.stream, in.index);
  ASSERT_TRUE(unpacked) << unpacked.error();
  ASSERT_EQ(unpacked->catalogs.size(), 2u);
  EXPECT_EQ(unpacked->catalogs[0].code, "de");
  EXPECT_EQ(unpacked->catalogs[1].code, "fr");
  EXPECT_EQ(unpacked->catalogs[1].text, read(fs::path(TOV_TESTS_DIR) / "i18n" / "catalogs" / "fr.tsv"));

  const TranslationState state(language_sources(unpacked->catalogs));
  // GoogleTest evaluates the streamed part only when the check fails, so front() is not called on
  // an empty list.
  EXPECT_TRUE(state.warnings().empty()) << state.warnings().front();
  // The catalog's code is "fr"; finding it as "FR" shows that case does not count.
  const FoundLanguage french = find_language(state, "FR");
  ASSERT_TRUE(french.found);
  EXPECT_TRUE(state.entry(french.index)->embedded());
  const CatalogKey cancel{"", "Cancel"};
  const CatalogKey open{"menu", "&Open"};
  EXPECT_EQ(catalog_lookup(state, french.index, std::span(&cancel, 1)), "Annuler");
  EXPECT_EQ(catalog_lookup(state, french.index, std::span(&open, 1)), "&Ouvrir");
  EXPECT_EQ(state.entry(french.index)->native_name(), "français");
  const FoundLanguage german = find_language(state, "de");
  ASSERT_TRUE(german.found);
  EXPECT_EQ(catalog_lookup(state, german.index, std::span(&cancel, 1)), "Abbrechen");
}

TEST(BuiltInCatalogs, TheProgramShipsTheCatalogsOfItsTree) {
  // Sets on both sides, so the order in which the folder is listed has no effect on the
  // comparison.
  std::set<std::string> in_tree;
  for (const auto& entry : fs::directory_iterator(fs::path(TOV_SOURCE_DIR) / "assets" / "translations"))
    if (entry.path().extension() == ".tsv")
      in_tree.insert(entry.path().stem().string());
  std::set<std::string> shipped;
  for (const BuiltInCatalog& catalog : load_translations())
    shipped.insert(catalog.code);
  EXPECT_EQ(shipped, in_tree);
  EXPECT_EQ(&load_translations(), &load_translations()) << "unpacked once";
  // A catalog skipped while the table is set up would show here: with three files in the tree the
  // size must be 5.
  EXPECT_EQ(global_state().size(), 2 + in_tree.size()) << "English, pseudo and each catalog";
}

TEST(BuiltInCatalogs, ABadStreamUnpacksToNothing) {
  const Packed in = packed();
  const std::vector<unsigned char> garbage{'n', 'o', 't', ' ', 'b', 'r', 'o', 't', 'l', 'i'};
  EXPECT_FALSE(unpack_catalogs(garbage, in.index));
  EXPECT_FALSE(unpack_catalogs(in.stream.first(in.stream.size() / 2), in.index)) << "cut short";
  // Copied because the stream is a view of const bytes. One byte after a whole stream is enough to
  // have it refused.
  std::vector<unsigned char> longer(in.stream.begin(), in.stream.end());
  longer.push_back(0);
  EXPECT_FALSE(unpack_catalogs(longer, in.index)) << "bytes after its end";
  // Well-formed Brotli, and the table's range 0 to 17 is exactly the text (1 + 6 + 1 + 8 + 1
  // bytes), so the byte \xff is what gets it refused.
  const std::vector<unsigned char> not_utf8 = brotli("\tCancel\tAnn\xffuler\n");
  const auto bad = unpack_catalogs(not_utf8, "fr 0 17\n");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "the catalogs are not valid UTF-8");
}

TEST(BuiltInCatalogs, TableEntriesOutsideTheTextOrInsideACharacterAreLeftOut) {
  const std::string text = "\tCancel\tAnnuler\n\tYes\tOui, ça\n";
  const std::vector<unsigned char> stream = brotli(text);
  // The first row takes bytes 0 to 16 and the whole text is 30 bytes. ç starts at byte 26 and
  // takes two in UTF-8, so an end at 27 would cut it in half.
  const std::size_t cedilla = text.find("ç");
  const std::string index = "fr 0 16\n" // good
                            "de 16 " +
                            std::to_string(text.size()) +
                            "\n"        // good, to the end
                            "it 10 5\n" // start after end
                            "es 0 " +
                            std::to_string(cedilla + 1) +
                            "\n"         // ends inside ç
                            "nl 0 999\n" // past the end
                            "pt x 3\n"   // not a number
                            "sv 0\n";    // no end
  auto unpacked = unpack_catalogs(stream, index);
  ASSERT_TRUE(unpacked) << unpacked.error();
  // Seven table lines, two catalogs, in the table's order: a bad line drops itself and does not
  // fail the others.
  ASSERT_EQ(unpacked->catalogs.size(), 2u);
  EXPECT_EQ(unpacked->catalogs[0].code, "fr");
  EXPECT_EQ(unpacked->catalogs[0].text, "\tCancel\tAnnuler\n");
  EXPECT_EQ(unpacked->catalogs[1].code, "de");
  EXPECT_EQ(unpacked->catalogs[1].text, "\tYes\tOui, ça\n");
  // The slices live as long as the record, wherever it moves.
  UnpackedCatalogs moved = std::move(*unpacked);
  EXPECT_EQ(moved.catalogs[1].text, "\tYes\tOui, ça\n");
}

} // namespace
} // namespace tov::i18n
