/*
 * Checks how C++ records are read from JSON and written back. The test types at the top are tied
 * to JSON by specialisations: Describe lists a record's fields, EnumNames an enum's names, and a
 * Codec handles a type by hand. read<T> and write follow these tables for text, while read_value
 * and to_value do so for an already parsed nlohmann value. The specialisations have to come before
 * the first test that uses their type. The tests then go through keys, the array form, single
 * values, writing and full round trips, mostly by comparing whole messages or whole output texts.
 */
#include "base/json_record.hpp"

#include <cmath>
#include <limits>
#include <ostream>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/json_value.hpp"

// ---- small records in the shapes the program's files use -------------------

namespace {

enum class Status : std::uint8_t { queued, downloading, stopped, complete, error };
enum class Algo : std::uint8_t { crc32, md5 };

// A kind, or a custom category carrying its id: a plain name or {"Custom": id}.
struct Category {
  // The order must match the builtin names in the Category codec, which turns a name's index into
  // a kind and back. custom has to stay last because it has no entry there.
  enum class Kind : std::uint8_t { general, compressed, documents, music, programs, video, torrents, custom };
  Kind kind = Kind::general;
  // Means something for the custom kind only, but equality compares it for each kind, so it should
  // stay 0 for the others.
  std::uint32_t custom = 0;
  friend bool operator==(const Category&, const Category&) = default;
};

// Bytes written as lower-case hex, read from hex of either case.
struct HexCodec {
  static tov::json::Result<std::string> read(tov::json::Reader& reader);
  static void write(tov::json::Writer& writer, const std::string& bytes);
};

struct Hash {
  Algo algo = Algo::crc32;
  std::string value; // raw digest bytes
  friend bool operator==(const Hash&, const Hash&) = default;
};

struct Part {
  std::filesystem::path folder;
  std::optional<std::uint32_t> count;
  friend bool operator==(const Part&, const Part&) = default;
};

// Has a field for each policy: required, optional, defaulted, and left out of the output when
// false, absent or empty. The tests for keys and for the array form lean on this mix.
struct Item {
  std::uint64_t id = 0;
  std::string url;
  std::optional<std::uint64_t> size;
  Status status = Status::queued;
  Category category;
  std::string description;
  std::optional<bool> resumable;
  std::optional<Hash> checksum;
  std::vector<std::pair<std::int64_t, std::string>> log;
  bool name_from_url = false;
  std::optional<Part> gallery;
  std::vector<std::string> tags;
  // Empty in a fresh Item, but "main" when the key is absent from the text. The two defaults
  // differ, so the writer has to write an empty queue out for it to come back empty.
  std::string queue;
  friend bool operator==(const Item&, const Item&) = default;
};

// The record for aliases: two of its fields can also be read under a second key.
struct Cookie {
  std::string name;
  bool host_only = false;
  std::optional<double> expires;
  friend bool operator==(const Cookie&, const Cookie&) = default;
};

// One field of each kind that refuses null (and one that takes it).
struct Nulls {
  std::uint64_t count = 0;
  bool flag = false;
  double ratio = 0;
  std::string text;
  std::vector<int> list;
  std::map<std::string, int> table;
  std::pair<int, int> pair;
  Hash hash;
  Status status = Status::queued;
  Category category;
  std::optional<std::uint64_t> maybe;
};

struct Reading {
  double value = 0;
  std::optional<std::string> note;
  friend bool operator==(const Reading&, const Reading&) = default;
};

// Made for the exact-bytes tests: floats in awkward forms, empty containers, and two empty
// optionals that are written differently.
struct Sample {
  std::string name;
  std::vector<double> floats;
  std::vector<int> empty_list;
  std::map<std::string, int> empty_map;
  std::optional<int> nothing;
  // Left out of the output when empty, while `nothing` is written as null.
  std::optional<int> hidden;
  bool flag = false;
  Reading reading;
  std::pair<std::int64_t, std::string> entry;
  friend bool operator==(const Sample&, const Sample&) = default;
};

// Holds one field of each kind for the round trips. The defaulted comparison takes in every
// member, so a new member is compared at once, but it must also be listed in Describe or it will
// come back with its default.
struct Everything {
  bool flag = false;
  std::uint8_t u8 = 0;
  std::uint16_t u16 = 0;
  std::uint32_t u32 = 0;
  std::uint64_t u64 = 0;
  std::int8_t i8 = 0;
  std::int16_t i16 = 0;
  std::int32_t i32 = 0;
  std::int64_t i64 = 0;
  double real = 0;
  std::string text;
  std::filesystem::path path;
  std::optional<int> maybe;
  std::vector<std::string> list;
  std::map<std::string, std::vector<int>> table;
  std::pair<std::int64_t, std::string> entry;
  std::tuple<bool, double, std::string> triple;
  Hash hash;
  Status status = Status::queued;
  Category category;
  std::vector<Item> items;
  // ordered_json keeps the keys in the order in which they were read; the plain json type would
  // sort them.
  nlohmann::ordered_json raw;
  friend bool operator==(const Everything&, const Everything&) = default;
};

struct Holder {
  nlohmann::ordered_json extra;
};

} // namespace

// The table serves both directions, name to value when reading and value to name when writing.
// `name` is what messages call the type, so it shows up as "enum DownloadStatus" although the C++
// type is Status.
template <> struct tov::json::EnumNames<Status> {
  static constexpr std::string_view name = "DownloadStatus";
  // The array's type is deduced from its elements, so each one must be the same kind of pair, a
  // Status and a string literal.
  static constexpr std::array names{
      std::pair{Status::queued, "Queued"}, std::pair{Status::downloading, "Downloading"},
      std::pair{Status::stopped, "Stopped"}, std::pair{Status::complete, "Complete"},
      std::pair{Status::error, "Error"}};
};

// Has no `name`, so a refusal speaks of "a variant name" instead.
template <> struct tov::json::EnumNames<Algo> {
  static constexpr std::array names{std::pair{Algo::crc32, "Crc32"}, std::pair{Algo::md5, "Md5"}};
};

// Written by hand because one variant carries a number, which a table of names cannot express. A
// plain kind is a string or {"Video": null}; the custom kind is only {"Custom": id}.
template <> struct tov::json::Codec<Category> {
  // Indexed by Kind, so the order is fixed: "Music" is entry 3, as is Kind::music. "Custom" is not
  // in here, which leaves seven names for eight kinds.
  static constexpr std::array<std::string_view, 7> builtin{"General",  "Compressed", "Documents", "Music",
                                                           "Programs", "Video",      "Torrents"};

  static Result<Category> read(Reader& reader) {
    // peek only tells what comes next and takes nothing, so each branch can still read the value
    // from its start.
    switch (reader.peek()) {
    case Next::string: {
      std::string_view name = TRY(reader.read_string());
      // "Custom" alone lacks its id. Without this check named() would refuse it as unknown while
      // listing `Custom` among the expected names.
      if (name == "Custom")
        return std::unexpected(
            reader.error_after_last("invalid type: unit variant, expected newtype variant"));
      return named(reader, name);
    }
    case Next::object: {
      TRY(reader.begin_object("string or map"));
      std::optional<std::string_view> key = TRY(reader.next_key());
      // No key at all means the object was "{}".
      if (!key)
        return std::unexpected(reader.invalid_value("map", "map with a single key"));
      Category category;
      if (*key == "Custom") {
        category.kind = Category::Kind::custom;
        // The id goes through the ordinary 32-bit reader, which does the range check: 4294967295
        // passes and 4294967296 is refused.
        category.custom = TRY(read_from<std::uint32_t>(reader));
      } else {
        // The name is checked before the value, so an unknown name is reported even if its value
        // is wrong too. A known one must be followed by null.
        category = TRY(named(reader, *key));
        TRY(reader.read_null());
      }
      // Asking for another key does two jobs: it takes the closing brace, and it catches a second
      // key. In {"Custom": 1, "Music": null} the refusal stands at byte 21, the end of that second
      // key.
      if (TRY(reader.next_key()))
        return std::unexpected(reader.invalid_value("map", "map with a single key"));
      return category;
    }
    default:
      return std::unexpected(reader.invalid_type("string or map"));
    }
  }

  static void write(Writer& writer, const Category& category) {
    if (category.kind != Category::Kind::custom) {
      // The branch keeps the index in range: custom is 7, one past the last builtin name.
      writer.string(builtin[static_cast<std::size_t>(category.kind)]);
      return;
    }
    // Writes {"Custom": id}, the one form in which read() accepts a custom category.
    writer.begin_object();
    writer.key("Custom");
    writer.integer(category.custom);
    writer.end_object();
  }

private:
  // Finds the kind by exact, case-sensitive comparison. Only the names without an id can be found;
  // anything else becomes an error listing what is accepted.
  static Result<Category> named(const Reader& reader, std::string_view name) {
    for (std::size_t i = 0; i < builtin.size(); ++i)
      if (builtin[i] == name)
        return Category{static_cast<Category::Kind>(i)};
    // Used for the message only. It repeats the builtin names and adds "Custom", so a new kind has
    // to be added to both lists.
    std::array<std::string_view, 8> all{"General",  "Compressed", "Documents", "Music",
                                        "Programs", "Video",      "Torrents",  "Custom"};
    return std::unexpected(reader.error_after_last(unknown_variant(name, all)));
  }
};

tov::json::Result<std::string> HexCodec::read(tov::json::Reader& reader) {
  std::string_view text = TRY(reader.read_string());
  // Gives the value of one hex digit, or -1 for any other character.
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9')
      return c - '0';
    // Setting bit 0x20 turns an upper-case letter into its lower-case form: B is 0x42, b is 0x62.
    // Digits have been dealt with above, so only letters matter here.
    c = static_cast<char>(c | 0x20);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
  };
  std::string bytes;
  // Takes two digits at a time. Writing i + 1 < size, not i < size - 1, keeps an empty text from
  // wrapping around, and leaves a single last digit unread.
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    int high = nibble(text[i]);
    int low = nibble(text[i + 1]);
    // Stopping early is enough: the result is then too short for the text and the length check
    // below refuses it.
    if (high < 0 || low < 0)
      break;
    // "DE" gives 13 * 16 + 14 = 222, the byte 0xDE.
    bytes += static_cast<char>(high * 16 + low);
  }
  // One check for both faults, an odd length and a character that is no hex digit. "abc" yields
  // one byte, and 2 is not 3. An empty text passes and gives no bytes.
  if (bytes.size() * 2 != text.size())
    return std::unexpected(reader.invalid_value("an even number of hex digits"));
  return bytes;
}

void HexCodec::write(tov::json::Writer& writer, const std::string& bytes) {
  std::string text;
  // The bytes are taken as unsigned so that 0xFF comes out as ff, not as a negative number where
  // char is signed. The width of two keeps leading zeros, which read() needs to pair the digits up
  // again.
  for (unsigned char byte : bytes)
    text += fmt::format("{:02x}", byte);
  writer.string(text);
}

// The order of the fields is the order in which they are written and the order of the values in
// the array form. `name` is used in messages such as "expected struct Hash".
template <> struct tov::json::Describe<Hash> {
  static constexpr std::string_view name = "Hash";
  // The field's own codec replaces the usual one for strings, so `value` is hex in JSON while the
  // member holds raw bytes.
  static constexpr auto fields = std::tuple{
      json::field("algo", &Hash::algo),
      json::field("value", &Hash::value).codec<HexCodec>(),
  };
};

template <> struct tov::json::Describe<Part> {
  static constexpr std::string_view name = "Part";
  static constexpr auto fields = std::tuple{
      json::field("folder", &Part::folder),
      json::field("count", &Part::count),
  };
};

// A key may be absent if its field is optional, has a default, or is one the writer may leave out.
// That leaves id, url, status, category and description as required in the object form.
template <> struct tov::json::Describe<Item> {
  static constexpr std::string_view name = "Item";
  // Moving a field here changes more than the output: it shifts the values of the array form and
  // decides which absent key is named first. In the array form the values up to `resumable` must
  // be there, and those from `checksum` on may be cut off.
  static constexpr auto fields = std::tuple{
      json::field("id", &Item::id),
      json::field("url", &Item::url),
      json::field("size", &Item::size),
      json::field("status", &Item::status),
      json::field("category", &Item::category),
      json::field("description", &Item::description),
      json::field("resumable", &Item::resumable),
      json::field("checksum", &Item::checksum).or_default(),
      json::field("log", &Item::log).or_default(),
      // Left out when false or empty, hence read as false or empty when missing.
      json::field("name_from_url", &Item::name_from_url).write_if_true(),
      json::field("gallery", &Item::gallery).or_default().write_if_present(),
      json::field("tags", &Item::tags).write_if_not_empty(),
      json::field("queue", &Item::queue).default_to("main"),
  };
};

// The first name of each field is the one written and the one shown in messages; an alias is only
// accepted when reading. With a default on every field, "{}" reads as a plain Cookie{}.
template <> struct tov::json::Describe<Cookie> {
  static constexpr std::string_view name = "BrowserCookie";
  static constexpr auto fields = std::tuple{
      json::field("name", &Cookie::name).or_default(),
      json::field("host_only", &Cookie::host_only).alias("hostOnly").or_default(),
      json::field("expires", &Cookie::expires).alias("expirationDate").or_default(),
  };
};

// Every field has a default so that a text with one key is enough for a test. The default covers
// an absent key only; a null that is present still goes to the field's own type.
template <> struct tov::json::Describe<Nulls> {
  static constexpr std::string_view name = "Nulls";
  static constexpr auto fields = std::tuple{
      json::field("count", &Nulls::count).or_default(),
      json::field("flag", &Nulls::flag).or_default(),
      json::field("ratio", &Nulls::ratio).or_default(),
      json::field("text", &Nulls::text).or_default(),
      json::field("list", &Nulls::list).or_default(),
      json::field("table", &Nulls::table).or_default(),
      json::field("pair", &Nulls::pair).or_default(),
      json::field("hash", &Nulls::hash).or_default(),
      json::field("status", &Nulls::status).or_default(),
      json::field("category", &Nulls::category).or_default(),
      json::field("maybe", &Nulls::maybe).or_default(),
  };
};

template <> struct tov::json::Describe<Reading> {
  static constexpr std::string_view name = "Reading";
  static constexpr auto fields = std::tuple{
      json::field("value", &Reading::value),
      json::field("note", &Reading::note),
  };
};

// `hidden` and `flag` are the two fields that the writer may leave out, and sample() leaves both
// at values that are.
template <> struct tov::json::Describe<Sample> {
  static constexpr std::string_view name = "Sample";
  static constexpr auto fields = std::tuple{
      json::field("name", &Sample::name),
      json::field("floats", &Sample::floats),
      json::field("empty_list", &Sample::empty_list),
      json::field("empty_map", &Sample::empty_map),
      json::field("nothing", &Sample::nothing),
      json::field("hidden", &Sample::hidden).write_if_present(),
      json::field("flag", &Sample::flag).or_default().write_if_true(),
      json::field("reading", &Sample::reading),
      json::field("entry", &Sample::entry),
  };
};

// No field here has a default, so each one that is not optional must be in the text. The last
// round trip test relies on this for `u8`.
template <> struct tov::json::Describe<Everything> {
  static constexpr std::string_view name = "Everything";
  static constexpr auto fields = std::tuple{
      json::field("flag", &Everything::flag),     json::field("u8", &Everything::u8),
      json::field("u16", &Everything::u16),       json::field("u32", &Everything::u32),
      json::field("u64", &Everything::u64),       json::field("i8", &Everything::i8),
      json::field("i16", &Everything::i16),       json::field("i32", &Everything::i32),
      json::field("i64", &Everything::i64),       json::field("real", &Everything::real),
      json::field("text", &Everything::text),     json::field("path", &Everything::path),
      json::field("maybe", &Everything::maybe),   json::field("list", &Everything::list),
      json::field("table", &Everything::table),   json::field("entry", &Everything::entry),
      json::field("triple", &Everything::triple), json::field("hash", &Everything::hash),
      json::field("status", &Everything::status), json::field("category", &Everything::category),
      json::field("items", &Everything::items),   json::field("raw", &Everything::raw),
  };
};

// Carries JSON of any shape inside a described record.
template <> struct tov::json::Describe<Holder> {
  static constexpr std::string_view name = "Holder";
  static constexpr auto fields = std::tuple{json::field("extra", &Holder::extra)};
};

namespace tov::json {
namespace {

// The message of a failed read, or "ok".
template <class T> std::string failure(std::string_view text) {
  // read takes the whole text as one value, so anything but white space after it is a failure as
  // well.
  auto result = read<T>(text);
  // The value itself is dropped: "ok" tells only that the text was accepted, not what was read.
  return result ? "ok" : result.error().message();
}

// The five keys that Item cannot do without. There is no comma at the end, so whatever is added
// has to begin with one.
constexpr std::string_view k_required = R"("id": 7, "url": "u", "status": "Queued", "category": "General", )"
                                        R"("description": "")";

std::string item_text(std::string_view extra) {
  // Doubled braces are literal ones in a format string; the inner pairs are the two arguments.
  // With nothing added the text is 83 bytes long, which the column numbers below build on.
  return fmt::format("{{{}{}}}", k_required, extra);
}

// ---- keys: duplicates, missing, unknown, aliases ---------------------------

TEST(JsonRecord, OnlyRequiredKeysGiveTheDefaults) {
  Item item = read<Item>(item_text("")).value();
  EXPECT_EQ(item.id, 7u);
  EXPECT_EQ(item.size, std::nullopt);
  EXPECT_EQ(item.resumable, std::nullopt);
  EXPECT_EQ(item.checksum, std::nullopt);
  EXPECT_TRUE(item.log.empty());
  EXPECT_FALSE(item.name_from_url);
  EXPECT_EQ(item.gallery, std::nullopt);
  EXPECT_TRUE(item.tags.empty());
  // The default given in Describe wins over the member's own, which is the empty string.
  EXPECT_EQ(item.queue, "main");
}

TEST(JsonRecord, KeysInAnyOrderAndUnknownKeysReadTheSame) {
  Item canonical = read<Item>(item_text(R"(, "size": 10, "log": [[1700000000, "Added"]])")).value();
  // "ID" and "zz" match no field and are skipped with all they hold, including brackets inside a
  // string. "zz" occurs twice, which is allowed for a key that belongs to no field.
  std::string shuffled =
      R"({"log": [[1700000000, "Added"]], "zz": {"a": [1, {"b": [[], {}, "}]"]}], "c": null},
    "description": "", "category": "General", "ID": 99, "size": 10, "status": "Queued", "url": "u",
    "zz": -1.5e3, "id": 7})";
  EXPECT_EQ(read<Item>(shuffled).value(), canonical);
}

// Shared by the suites for record keys, array forms, enums and the custom variant; only the type
// that is read differs.
struct KeyCase {
  std::string_view name;
  std::string text;
  std::string expected;
  friend void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.text; }
};

class JsonRecordKeys : public testing::TestWithParam<KeyCase> {};

TEST_P(JsonRecordKeys, AreCheckedStrictly) {
  EXPECT_EQ(failure<Item>(GetParam().text), GetParam().expected);
}

// Faults come out in the order in which reading meets them. A duplicate is noticed at the end of
// the second key, byte 12 in {"id":1,"id":1}, before its value is read. Absent keys are noticed
// only at the closing brace, so a text that breaks off earlier reports the break instead. Skipped
// values count towards the nesting limit: after {"x": the 128th bracket is level 129 at byte 133.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonRecordKeys,
    testing::Values(
        KeyCase{"duplicate_even_when_equal", R"({"id":1,"id":1})",
                "duplicate field `id` at line 1 column 12"},
        KeyCase{"duplicate_optional", item_text(R"(, "size": null, "size": null)"),
                "duplicate field `size` at line 1 column 104"},
        KeyCase{"unknown_key_twice_is_skipped_twice", item_text(R"(, "x": 1, "x": [2])"), "ok"},
        KeyCase{"first_missing_in_declaration_order", R"({"description": "", "status": "Queued"})",
                "missing field `id` at line 1 column 39"},
        KeyCase{"url_before_later_ones", R"({"id": 1})", "missing field `url` at line 1 column 9"},
        KeyCase{"keys_are_case_sensitive",
                R"({"ID": 7, "url": "u", "status": "Queued", "category": "General", "description": ""})",
                "missing field `id` at line 1 column 83"},
        KeyCase{"empty_description_is_a_value", item_text(""), "ok"},
        KeyCase{"record_fault_before_a_later_text_fault", R"({"id":1,"id":2,)",
                "duplicate field `id` at line 1 column 12"},
        KeyCase{"text_fault_before_the_closing_check", R"({"id":1,)",
                "EOF while parsing a value at line 1 column 8"},
        KeyCase{"too_deep_inside_an_unknown_key",
                "{\"x\":" + std::string(128, '[') + std::string(128, ']') + "}",
                "recursion limit exceeded at line 1 column 133"},
        KeyCase{"not_a_record", "\"Item\"",
                "invalid type: string \"Item\", expected struct Item at line 1 column 6"},
        KeyCase{"nothing_after_the_record", item_text("") + " \n", "ok"},
        KeyCase{"second_record", item_text("") + " {}", "trailing characters at line 1 column 85"}),
    [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST(JsonRecord, AliasesReadTheSameFieldAndCountAsIt) {
  Cookie expected{"a", true, 1700000000.0};
  EXPECT_EQ(read<Cookie>(R"({"name":"a","hostOnly":true,"expirationDate":1700000000})").value(), expected);
  EXPECT_EQ(read<Cookie>(R"({"name":"a","host_only":true,"expires":1.7e9})").value(), expected);
  // The two spellings are one field, so together they are a duplicate. The message uses the first
  // name although the alias was the one repeated.
  EXPECT_EQ(failure<Cookie>(R"({"host_only":true,"hostOnly":true})"),
            "duplicate field `host_only` at line 1 column 28");
  // Another spelling is just an unknown key.
  EXPECT_EQ(read<Cookie>(R"({"HostOnly":true})").value(), Cookie{});
  // The writer uses the first name only.
  EXPECT_EQ(write(expected, Style::compact).value(),
            R"({"name":"a","host_only":true,"expires":1700000000.0})");
}

// ---- array form ------------------------------------------------------------

class JsonRecordArrays : public testing::TestWithParam<KeyCase> {};

// The array form has no keys, so a value's place alone decides which field it goes to.
TEST_P(JsonRecordArrays, TakeTheValuesInDeclarationOrder) {
  EXPECT_EQ(failure<Item>(GetParam().text), GetParam().expected);
}

// The length is judged at the closing bracket: six values end one short of `resumable`, so the
// refusal stands at byte 35. A value of the wrong type is refused as soon as it is read, before
// the length matters. A value after the thirteenth counts as trailing characters.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonRecordArrays,
    testing::Values(
        KeyCase{"up_to_the_first_default", R"([7,"u",null,"Stopped","General","",true])", "ok"},
        KeyCase{"every_value", R"([7,"u",1,"Stopped","General","",null,null,[],true,null,["t"],"q"])", "ok"},
        // `resumable` takes null as absent, but has no default: it must be there.
        KeyCase{"optional_without_default_is_needed", R"([7,"u",null,"Stopped","General",""])",
                "invalid length 6, expected struct Item with 13 elements at line 1 column 35"},
        KeyCase{"empty", "[]", "invalid length 0, expected struct Item with 13 elements at line 1 column 2"},
        KeyCase{"one_too_many", R"([7,"u",1,"Stopped","General","",null,null,[],true,null,["t"],"q",0])",
                "trailing characters at line 1 column 66"},
        KeyCase{"wrong_type_inside", R"([7,"u","1"])",
                "invalid type: string \"1\", expected u64 at line 1 column 10"}),
    [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST(JsonRecord, ArrayFormFillsTheDefaults) {
  // Nine values for thirteen fields: name_from_url, gallery, tags and queue take their defaults.
  Item item = read<Item>(R"([7,"u",null,"Stopped",{"Custom":2},"d",false,null,[[1,"x"]]])").value();
  EXPECT_EQ(item.category, (Category{Category::Kind::custom, 2}));
  EXPECT_EQ(item.resumable, false);
  // Must stop the test on failure, because the next check reads the first entry.
  ASSERT_EQ(item.log.size(), 1u);
  EXPECT_EQ(item.log[0], (std::pair<std::int64_t, std::string>{1, "x"}));
  EXPECT_FALSE(item.name_from_url);
  EXPECT_EQ(item.queue, "main");
}

TEST(JsonRecord, NestedRecordArrayForm) {
  // The length is given because the first byte is zero and would otherwise end the string at once.
  EXPECT_EQ(read<Hash>(R"(["Md5","00ff"])").value(), (Hash{Algo::md5, std::string("\x00\xff", 2)}));
  EXPECT_EQ(failure<Hash>(R"(["Crc32"])"),
            "invalid length 1, expected struct Hash with 2 elements at line 1 column 9");
  EXPECT_EQ(failure<Hash>(R"(["Crc32","ab","x"])"), "trailing characters at line 1 column 15");
}

// ---- values: integers, null, enums, custom codecs ---------------------------

template <class I> std::string read_integer(std::string_view text) {
  auto result = read<I>(text);
  // The unary plus widens the 8-bit types to int, so they are formatted as numbers like the rest.
  return result ? fmt::format("{}", +*result) : result.error().message();
}

// The integer type is a template argument and cannot be stored in a case, so each case holds a
// pointer to the reader for its type.
struct IntegerCase {
  std::string_view name;
  std::string (*read)(std::string_view);
  std::string_view text;
  std::string expected;
  friend void PrintTo(const IntegerCase& c, std::ostream* os) { *os << c.text; }
};

class JsonIntegers : public testing::TestWithParam<IntegerCase> {};

TEST_P(JsonIntegers, FitTheFieldsExactWidthAndSign) {
  EXPECT_EQ(GetParam().read(GetParam().text), GetParam().expected);
}

// Each width is tried at its limits and one step beyond. "invalid value" means an integer that
// does not fit the field, "invalid type" a number that was already a float. So 9223372036854775808
// is a bad value for i64, since it still fits 64 unsigned bits, while -9223372036854775809 fits no
// 64-bit integer and is refused as a float. The float is shown by its shortest digits, filled up
// with zeros.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonIntegers,
    testing::Values(
        IntegerCase{"u8_zero", read_integer<std::uint8_t>, "0", "0"},
        IntegerCase{"u8_minus_zero", read_integer<std::uint8_t>, "-0", "0"},
        IntegerCase{"u8_max", read_integer<std::uint8_t>, "255", "255"},
        IntegerCase{"u8_over", read_integer<std::uint8_t>, "256",
                    "invalid value: integer `256`, expected u8 at line 1 column 3"},
        IntegerCase{"u8_negative", read_integer<std::uint8_t>, "-1",
                    "invalid value: integer `-1`, expected u8 at line 1 column 2"},
        IntegerCase{"u16_max", read_integer<std::uint16_t>, "65535", "65535"},
        IntegerCase{"u16_over", read_integer<std::uint16_t>, "65536",
                    "invalid value: integer `65536`, expected u16 at line 1 column 5"},
        IntegerCase{"u32_max", read_integer<std::uint32_t>, "4294967295", "4294967295"},
        IntegerCase{"u32_over", read_integer<std::uint32_t>, "4294967296",
                    "invalid value: integer `4294967296`, expected u32 at line 1 column 10"},
        IntegerCase{"u64_max", read_integer<std::uint64_t>, "18446744073709551615", "18446744073709551615"},
        // Past 64 bits the number is a float, refused as such.
        IntegerCase{
            "u64_over", read_integer<std::uint64_t>, "18446744073709551616",
            "invalid type: floating point `18446744073709552000.0`, expected u64 at line 1 column 20"},
        IntegerCase{"u64_negative", read_integer<std::uint64_t>, "-1",
                    "invalid value: integer `-1`, expected u64 at line 1 column 2"},
        IntegerCase{"i8_min", read_integer<std::int8_t>, "-128", "-128"},
        IntegerCase{"i8_under", read_integer<std::int8_t>, "-129",
                    "invalid value: integer `-129`, expected i8 at line 1 column 4"},
        IntegerCase{"i8_max", read_integer<std::int8_t>, "127", "127"},
        IntegerCase{"i8_over", read_integer<std::int8_t>, "128",
                    "invalid value: integer `128`, expected i8 at line 1 column 3"},
        IntegerCase{"i16_min", read_integer<std::int16_t>, "-32768", "-32768"},
        IntegerCase{"i16_under", read_integer<std::int16_t>, "-32769",
                    "invalid value: integer `-32769`, expected i16 at line 1 column 6"},
        IntegerCase{"i16_max", read_integer<std::int16_t>, "32767", "32767"},
        IntegerCase{"i16_over", read_integer<std::int16_t>, "32768",
                    "invalid value: integer `32768`, expected i16 at line 1 column 5"},
        IntegerCase{"i32_min", read_integer<std::int32_t>, "-2147483648", "-2147483648"},
        IntegerCase{"i32_under", read_integer<std::int32_t>, "-2147483649",
                    "invalid value: integer `-2147483649`, expected i32 at line 1 column 11"},
        IntegerCase{"i32_max", read_integer<std::int32_t>, "2147483647", "2147483647"},
        IntegerCase{"i32_over", read_integer<std::int32_t>, "2147483648",
                    "invalid value: integer `2147483648`, expected i32 at line 1 column 10"},
        IntegerCase{"i64_min", read_integer<std::int64_t>, "-9223372036854775808", "-9223372036854775808"},
        IntegerCase{
            "i64_under", read_integer<std::int64_t>, "-9223372036854775809",
            "invalid type: floating point `-9223372036854776000.0`, expected i64 at line 1 column 20"},
        IntegerCase{"i64_max", read_integer<std::int64_t>, "9223372036854775807", "9223372036854775807"},
        IntegerCase{"i64_over", read_integer<std::int64_t>, "9223372036854775808",
                    "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 19"},
        // A fraction or an exponent makes a float, even of whole value.
        IntegerCase{"whole_fraction", read_integer<std::uint32_t>, "1.0",
                    "invalid type: floating point `1.0`, expected u32 at line 1 column 3"},
        IntegerCase{"exponent", read_integer<std::uint64_t>, "1e3",
                    "invalid type: floating point `1000.0`, expected u64 at line 1 column 3"},
        IntegerCase{"text", read_integer<std::uint64_t>, "\"5\"",
                    "invalid type: string \"5\", expected u64 at line 1 column 3"}),
    [](const testing::TestParamInfo<IntegerCase>& info) { return std::string(info.param.name); });

// A whole number is good enough for a float field; the other way round, 1.0 is refused for an
// integer.
TEST(JsonRecord, FloatsTakeIntegers) {
  EXPECT_EQ(read<double>("30").value(), 30.0);
  EXPECT_EQ(read<double>("-7").value(), -7.0);
  EXPECT_EQ(read<double>("2.5e-3").value(), 2.5e-3);
  EXPECT_EQ(failure<double>("\"1\""), "invalid type: string \"1\", expected f64 at line 1 column 3");
}

// The key is both the JSON key and the name of the test, so it must be a field of Nulls.
struct NullCase {
  std::string_view key;
  std::string expected; // description of the refusal, or "ok"
};

class JsonNulls : public testing::TestWithParam<NullCase> {};

TEST_P(JsonNulls, AreRefusedUnlessTheFieldIsOptional) {
  // The format string yields {"count": null} for the key `count`.
  auto result = read<Nulls>(fmt::format(R"({{"{}": null}})", GetParam().key));
  // Compared without the position, which would shift with the length of the key.
  EXPECT_EQ(result ? "ok" : result.error().description(), GetParam().expected);
}

// Each refusal comes from the field's own type: the hash is named by its Describe, the status by
// its EnumNames, and the category by its codec.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonNulls,
    testing::Values(NullCase{"count", "invalid type: null, expected u64"},
                    NullCase{"flag", "invalid type: null, expected a boolean"},
                    NullCase{"ratio", "invalid type: null, expected f64"},
                    NullCase{"text", "invalid type: null, expected a string"},
                    NullCase{"list", "invalid type: null, expected a sequence"},
                    NullCase{"table", "invalid type: null, expected a map"},
                    NullCase{"pair", "invalid type: null, expected a tuple of size 2"},
                    NullCase{"hash", "invalid type: null, expected struct Hash"},
                    NullCase{"status", "invalid type: null, expected enum DownloadStatus"},
                    NullCase{"category", "invalid type: null, expected string or map"},
                    NullCase{"maybe", "ok"}),
    [](const testing::TestParamInfo<NullCase>& info) { return std::string(info.param.key); });

// Null and an absent key end up the same for an optional, whether or not it has a default as well.
TEST(JsonRecord, NullOfAnOptionalReadsAsAbsent) {
  Item item = read<Item>(item_text(R"(, "size": null, "gallery": null, "checksum": null)")).value();
  EXPECT_EQ(item.size, std::nullopt);
  EXPECT_EQ(item.gallery, std::nullopt);
  EXPECT_EQ(item.checksum, std::nullopt);
  EXPECT_EQ(failure<Nulls>(R"({"count": null})"), "invalid type: null, expected u64 at line 1 column 14");
}

class JsonEnums : public testing::TestWithParam<KeyCase> {};

TEST_P(JsonEnums, MatchNamesExactly) {
  EXPECT_EQ(failure<Status>(GetParam().text), GetParam().expected);
}

// A name may also be the only key of an object with null as its value. The second key of
// {"Stopped":null,"Queued":null} is refused where it ends, at byte 24.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonEnums,
    testing::Values(KeyCase{"name", R"("Stopped")", "ok"},
                    KeyCase{"one_key_object", R"({"Stopped": null})", "ok"},
                    KeyCase{"lower_case", R"("stopped")",
                            "unknown variant `stopped`, expected one of `Queued`, `Downloading`, `Stopped`, "
                            "`Complete`, `Error` "
                            "at line 1 column 9"},
                    KeyCase{"unknown_key", R"({"Waiting": null})",
                            "unknown variant `Waiting`, expected one of `Queued`, `Downloading`, `Stopped`, "
                            "`Complete`, `Error` "
                            "at line 1 column 10"},
                    KeyCase{"value_not_null", R"({"Stopped": 1})",
                            "invalid type: integer `1`, expected unit at line 1 column 13"},
                    KeyCase{"empty_object", "{}",
                            "invalid value: map, expected map with a single key at line 1 column 2"},
                    KeyCase{"two_keys", R"({"Stopped":null,"Queued":null})",
                            "invalid value: map, expected map with a single key at line 1 column 24"},
                    KeyCase{"number", "5",
                            "invalid type: integer `5`, expected enum DownloadStatus at line 1 column 1"}),
    [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST(JsonEnums, TwoNamesAndNoTypeName) {
  EXPECT_EQ(failure<Algo>(R"("Sha1")"),
            "unknown variant `Sha1`, expected `Crc32` or `Md5` at line 1 column 6");
  EXPECT_EQ(failure<Algo>("true"),
            "invalid type: boolean `true`, expected a variant name at line 1 column 4");
}

TEST(JsonEnums, AValueOutsideTheTableIsNotWritten) {
  // The enum has a fixed underlying type, so 9 is a valid value of it even though the last
  // enumerator is 4. Writing has to fail, because no name could be read back.
  auto written = write(static_cast<Status>(9));
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message(), "enum DownloadStatus 9 has no name");
}

class JsonCustomVariant : public testing::TestWithParam<KeyCase> {};

TEST_P(JsonCustomVariant, IsANameOrAOneKeyObject) {
  EXPECT_EQ(failure<Category>(GetParam().text), GetParam().expected);
}

// A bare "Custom" gets its own message instead of being called unknown. A sequence is refused at
// column 0, before its bracket is taken, but a number at its last digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonCustomVariant,
    testing::Values(
        KeyCase{"name", R"("Music")", "ok"}, KeyCase{"name_with_null", R"({"Video": null})", "ok"},
        KeyCase{"custom_max", R"({"Custom": 4294967295})", "ok"},
        KeyCase{"custom_over", R"({"Custom": 4294967296})",
                "invalid value: integer `4294967296`, expected u32 at line 1 column 21"},
        KeyCase{"custom_without_id", R"("Custom")",
                "invalid type: unit variant, expected newtype variant at line 1 column 8"},
        KeyCase{"unknown", R"("music")",
                "unknown variant `music`, expected one of `General`, `Compressed`, `Documents`, `Music`, "
                "`Programs`, `Video`, `Torrents`, `Custom` at line 1 column 7"},
        KeyCase{"empty_object", "{}",
                "invalid value: map, expected map with a single key at line 1 column 2"},
        KeyCase{"two_keys", R"({"Custom": 1, "Music": null})",
                "invalid value: map, expected map with a single key at line 1 column 21"},
        KeyCase{"number", "5", "invalid type: integer `5`, expected string or map at line 1 column 1"},
        KeyCase{"sequence", "[1]", "invalid type: sequence, expected string or map at line 1 column 0"}),
    [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST(JsonCustomVariant, WritesANameOrAOneKeyObject) {
  EXPECT_EQ(write(Category{Category::Kind::music}).value(), R"("Music")");
  // Without a style, write uses the pretty form, with a line for each entry and two spaces per
  // level.
  EXPECT_EQ(write(Category{Category::Kind::custom, 3}).value(), "{\n  \"Custom\": 3\n}");
  EXPECT_EQ(write(Category{Category::Kind::custom, 3}, Style::compact).value(), R"({"Custom":3})");
}

TEST(JsonCustomVariant, ReadsFromAParsedValueWithoutPositions) {
  using nlohmann::ordered_json;
  // nlohmann turns a list of pairs whose first parts are strings into an object, so this is
  // {"Custom": 9}. The codec is the same as for text; only the position is absent from its errors,
  // as there is no text to point into.
  EXPECT_EQ(read_value<Category>(ordered_json{{"Custom", 9}}).value(), (Category{Category::Kind::custom, 9}));
  EXPECT_EQ(read_value<Category>(ordered_json::object()).error().message(),
            "invalid value: map, expected map with a single key");
  EXPECT_EQ(read_value<Category>(ordered_json(5)).error().message(),
            "invalid type: integer `5`, expected string or map");
}

TEST(JsonFieldCodec, ReadsAndWritesTheFieldItsOwnWay) {
  // The keys come in the reverse of the declared order and the digits in mixed case. Writing
  // brings back the declared order and lower case.
  Hash hash = read<Hash>(R"({"value": "DEADbeef", "algo": "Md5"})").value();
  EXPECT_EQ(hash.value, "\xDE\xAD\xBE\xEF");
  EXPECT_EQ(write(hash, Style::compact).value(), R"({"algo":"Md5","value":"deadbeef"})");
  EXPECT_EQ(failure<Hash>(R"({"algo": "Md5", "value": "abc"})"),
            "invalid value: string \"abc\", expected an even number of hex digits at line 1 column 30");
}

TEST(JsonPairs, LogEntriesAreTwoElementArrays) {
  using Log = std::vector<std::pair<std::int64_t, std::string>>;
  EXPECT_EQ(read<Log>(R"([[1700000000, "Added"]])").value(), (Log{{1700000000, "Added"}}));
  // Too short is noticed at the closing bracket, byte 4. Too long is noticed at the extra value,
  // which is byte 9 in the next check.
  EXPECT_EQ(failure<Log>("[[1]]"), "invalid length 1, expected a tuple of size 2 at line 1 column 4");
  EXPECT_EQ(failure<Log>(R"([[1,"a",2]])"), "trailing characters at line 1 column 9");
  EXPECT_EQ(failure<Log>("null"), "invalid type: null, expected a sequence at line 1 column 4");
}

TEST(JsonMaps, AKeyGivenTwiceKeepsTheLaterValue) {
  using Map = std::map<std::string, std::vector<int>>;
  // Unlike a record, a map accepts a repeated key. The later list replaces the earlier one, so the
  // result is 2 and 3 without the 1.
  EXPECT_EQ(read<Map>(R"({"en": [1], "de": [], "en": [2, 3]})").value(), (Map{{"de", {}}, {"en", {2, 3}}}));
}

// ---- writing ---------------------------------------------------------------

Sample sample() {
  // The values follow the order of Sample's members. The floats cover a whole value, a plain
  // fraction, a large and a small exponent, and minus zero, whose sign must survive.
  return Sample{"sample",
                {150.0, 0.1, 1e20, -0.0, 1.5e-7},
                {},
                {},
                std::nullopt,
                std::nullopt,
                false,
                Reading{2.5, std::nullopt},
                {1700000000, "Added"}};
}

TEST(JsonWriteRecord, PrettyFormBytes) {
  // Whole floats keep a ".0" so that they still look like floats, and empty containers stay on one
  // line. The empty `nothing` is written as null, while `hidden` and the false `flag` do not
  // appear.
  EXPECT_EQ(write(sample()).value(), R"({
  "name": "sample",
  "floats": [
    150.0,
    0.1,
    1e20,
    -0.0,
    1.5e-7
  ],
  "empty_list": [],
  "empty_map": {},
  "nothing": null,
  "reading": {
    "value": 2.5,
    "note": null
  },
  "entry": [
    1700000000,
    "Added"
  ]
})");
}

TEST(JsonWriteRecord, CompactFormBytes) {
  // The same content in the same order, with no white space at all.
  EXPECT_EQ(write(sample(), Style::compact).value(),
            R"({"name":"sample","floats":[150.0,0.1,1e20,-0.0,1.5e-7],"empty_list":[],"empty_map":{},)"
            R"("nothing":null,"reading":{"value":2.5,"note":null},"entry":[1700000000,"Added"]})");
}

TEST(JsonWriteRecord, WritePoliciesLeaveOutWhatTheySay) {
  Item item;
  item.id = 7;
  item.url = "https://example.com/a.zip";
  item.status = Status::stopped;
  item.category = {Category::Kind::custom, 3};
  item.resumable = true;
  item.log = {{1700000000, "Added"}};
  item.queue = "main";
  // name_from_url, gallery and tags are left out. `checksum` is written as null because it has a
  // default but no rule for leaving it out, and `queue` is written although it equals its default.
  EXPECT_EQ(write(item).value(), R"({
  "id": 7,
  "url": "https://example.com/a.zip",
  "size": null,
  "status": "Stopped",
  "category": {
    "Custom": 3
  },
  "description": "",
  "resumable": true,
  "checksum": null,
  "log": [
    [
      1700000000,
      "Added"
    ]
  ],
  "queue": "main"
})");
  item.name_from_url = true;
  item.gallery = Part{"/downloads/album", std::nullopt};
  item.tags = {"a"};
  // Once set, the three fields appear at their declared places between `log` and `queue`, not at
  // the end.
  EXPECT_EQ(
      write(item, Style::compact).value(),
      R"({"id":7,"url":"https://example.com/a.zip","size":null,"status":"Stopped","category":{"Custom":3},)"
      R"("description":"","resumable":true,"checksum":null,"log":[[1700000000,"Added"]],"name_from_url":true,)"
      R"("gallery":{"folder":"/downloads/album","count":null},"tags":["a"],"queue":"main"})");
}

TEST(JsonWriteRecord, APathThatIsNotUtf8FailsTheWholeWrite) {
  Item item;
  item.gallery = Part{std::filesystem::path("/downloads/\xFF"), 1};
  // The first item could be written on its own. The bad path, with a byte that never occurs in
  // UTF-8, is in the second, so this shows that no partial text is handed out.
  auto written = write(std::vector<Item>{Item{}, item});
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message(), "path contains invalid UTF-8 characters");
}

TEST(JsonWriteRecord, ARawValueKeepsItsOrderAndForm) {
  // Laid out just as the pretty writer does it, since the last check compares the bytes.
  std::string text = R"({
  "extra": {
    "b": 1,
    "a": [
      true,
      null,
      1.5,
      -3,
      "x",
      {}
    ]
  }
})";
  Holder holder = read<Holder>(text).value();
  // "b" still comes before "a", so the keys were not sorted on the way in.
  EXPECT_EQ(holder.extra.dump(), R"({"b":1,"a":[true,null,1.5,-3,"x",{}]})");
  EXPECT_EQ(write(holder).value(), text);
}

TEST(JsonWriteRecord, NothingIsWrittenThatCouldNotBeReadBack) {
  // null would not read back into a plain number: the write fails instead.
  auto nan = write(Reading{std::nan(""), std::nullopt});
  ASSERT_FALSE(nan);
  EXPECT_EQ(nan.error().message(), "a number that is not finite cannot be written");
  // An optional number has null for it, which reads back as absent.
  Cookie cookie{"c", false, std::numeric_limits<double>::infinity()};
  std::string text = write(cookie, Style::compact).value();
  EXPECT_EQ(text, R"({"name":"c","host_only":false,"expires":null})");
  // The infinity is lost: this is the one value here that writes without an error yet reads back
  // as something else.
  EXPECT_EQ(read<Cookie>(text).value().expires, std::nullopt);
  // A NUL byte would cut a path short.
  auto nul = write(Part{std::filesystem::path(std::string("/a\0b", 4)), std::nullopt});
  ASSERT_FALSE(nul);
  EXPECT_EQ(nul.error().message(), "path contains a NUL character");
}

TEST(JsonRecord, APathWithANulByteIsRefused) {
  EXPECT_EQ(
      failure<Part>(R"({"folder": "/a\u0000/b"})"),
      "invalid value: string \"/a\\0/b\", expected path string without NUL characters at line 1 column 23");
  EXPECT_EQ(failure<Part>(R"({"folder": 5})"),
            "invalid type: integer `5`, expected path string at line 1 column 12");
  EXPECT_EQ(read<Part>(R"({"folder": "/d/caf\u00e9"})").value().folder, "/d/caf\xC3\xA9");
}

// ---- round trips -----------------------------------------------------------

Everything everything() {
  Everything e;
  e.flag = true;
  e.u8 = 255;
  e.u16 = 65535;
  e.u32 = 4294967295u;
  e.u64 = 18446744073709551615u;
  e.i8 = -128;
  e.i16 = -32768;
  // Written as a subtraction because 2147483648 does not fit a 32-bit int, and the minus sign is
  // applied only after the literal.
  e.i32 = -2147483647 - 1;
  e.i64 = std::numeric_limits<std::int64_t>::min();
  // The double just above 0.3. It needs all 17 digits, so a writer that rounds to fewer would give
  // back 0.3.
  e.real = 0.30000000000000004;
  // The space after \x01 is needed: a hex escape takes every hex digit that follows, and the c and
  // a of the next word are hex digits.
  e.text = "line\nbreak \"quoted\" \\ tab\t \x01 caf\xC3\xA9 /";
  e.path = "/home/user/Downloads/a b.zip";
  // Zero is a value, not an absence, so it must come back as 0 and not as an empty optional. The
  // same goes for the item's size below.
  e.maybe = 0;
  e.list = {"", "x"};
  e.table = {{"a", {}}, {"b", {1, -2}}};
  e.entry = {1700000000, "Added"};
  e.triple = {false, -1e-300, "t"};
  e.hash = {Algo::md5, std::string("\x00\x01\xFE\xFF", 4)};
  e.status = Status::error;
  e.category = {Category::Kind::custom, 4294967295u};
  Item item;
  item.id = 1;
  item.size = 0;
  item.checksum = Hash{Algo::crc32, "\x12\x34"};
  item.name_from_url = true;
  item.gallery = Part{"/g", 2};
  item.tags = {"t"};
  // The plain Item{} has an empty queue, so the round trip fails if the writer leaves it out and
  // the reader puts "main" in its place.
  e.items = {item, Item{}};
  e.raw = nlohmann::ordered_json::parse(R"({"z": [1, 2.5, null, {"y": "w"}], "a": false})");
  return e;
}

TEST(JsonRoundTrip, ReadingWhatWasWrittenGivesTheSameRecord) {
  Everything original = everything();
  for (Style style : {Style::pretty, Style::compact}) {
    std::string text = write(original, style).value();
    auto back = read<Everything>(text);
    ASSERT_TRUE(back) << back.error().message();
    EXPECT_EQ(*back, original);
    // Writing the copy again must give the same bytes, which also catches differences in the text
    // that an equal record would not show.
    EXPECT_EQ(write(*back, style).value(), text);
  }
}

TEST(JsonRoundTrip, ThroughAParsedValue) {
  Everything original = everything();
  nlohmann::ordered_json value = to_value(original).value();
  EXPECT_EQ(value.begin().key(), "flag"); // declaration order kept
  // The parsed value and the compact writer must agree byte for byte, including the way floats are
  // printed.
  EXPECT_EQ(value.dump(), write(original, Style::compact).value());
  EXPECT_EQ(read_value<Everything>(value).value(), original);
  // `u8` has neither a default nor an optional type, so taking its key away must make the read
  // fail. The message carries no position because the source is a value, not a text.
  value.erase("u8");
  EXPECT_EQ(read_value<Everything>(value).error().message(), "missing field `u8`");
}

} // namespace
} // namespace tov::json
