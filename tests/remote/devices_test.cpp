/*
 * Exercises the list of paired devices as it moves between memory and devices.json. A test
 * typically writes a file or adds a device, loads a DeviceStore, and compares the store's state
 * with the text on disk. Time comes from the fixture's clock, which tests set by hand to see when
 * a save happens. The last test covers the token helpers, whose hash is what the list stores in
 * place of the token.
 */
#include "remote/devices.hpp"

#include <filesystem>

#include <gtest/gtest.h>

#include "remote/tokens.hpp"
#include "support/temp_dir.hpp"

namespace tov::remote {
namespace {

// Both times are 100, far behind the fixture's clock of 1000, so a changed seen value is easy to
// tell from the original.
Device device(std::string id, std::string_view token) {
  return {std::move(id), "Phone", 100, 100, token_hash(token)};
}

class DevicesFileTest : public ::testing::Test {
protected:
  test::TempDir dir;
  std::filesystem::path file = dir / "devices.json";
  std::uint64_t now = 1000;
  // The clock callback reads now through the fixture at each call, so setting now later also
  // affects a store that is already loaded.
  DeviceStore load() {
    return DeviceStore::load(file, [this] { return now; });
  }
};

TEST_F(DevicesFileTest, RoundTripsInTheFileLayoutAndKeepsOnlyHashes) {
  auto store = load();
  EXPECT_EQ(store.file_state(), DevicesFile::absent);
  EXPECT_FALSE(std::filesystem::exists(file));
  store.add(device("0a0b0c0d", "secret-token"));
  auto text = test::read_file(file);
  EXPECT_EQ(
      text,
      "[\n  {\n    \"id\": \"0a0b0c0d\",\n    \"name\": \"Phone\",\n    \"added\": 100,\n    \"seen\": 100,\n"
      "    \"hash\": \"" +
          token_hash("secret-token") + "\"\n  }\n]");
  EXPECT_EQ(text.find("secret-token"), std::string::npos);
  // A second store reads the file afresh, so equality here covers parsing as well as writing.
  EXPECT_EQ(load().devices(), store.devices());
  store.forget("0a0b0c0d");
  EXPECT_EQ(test::read_file(file), "[]");
}

// A damaged list must not be replaced by the next pairing's one-device list.
TEST_F(DevicesFileTest, MalformedFileIsSetAsideNeverOverwritten) {
  struct Case {
    const char* name;
    const char* text;
  };
  // Each text breaks a different rule: a required key is absent, a key is repeated, something
  // follows the array, or it is not JSON. Unknown keys are not an error, as a later test shows.
  const Case cases[] = {
      {"missing seen", R"([{"id":"1","name":"a","added":1,"hash":"h"}])"},
      {"key twice", R"([{"id":"1","id":"2","name":"a","added":1,"seen":1,"hash":"h"}])"},
      {"text after", "[] x"},
      {"not json", "garbage"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the previous case's copy, so the check below can only be met by a file set aside in
    // this pass.
    std::filesystem::remove(dir / "devices.json.bad");
    test::write_file(file, c.text);
    auto store = load();
    EXPECT_EQ(store.file_state(), DevicesFile::set_aside);
    EXPECT_TRUE(store.devices().empty());
    EXPECT_EQ(test::read_file(dir / "devices.json.bad"), c.text);
    store.add(device("00000001", "t"));
    EXPECT_EQ(test::read_file(dir / "devices.json.bad"), c.text);
  }
}

TEST_F(DevicesFileTest, UnreadableFileIsLeftAndNeverWritten) {
  std::filesystem::create_directory(file); // reading a folder fails
  auto store = load();
  EXPECT_EQ(store.file_state(), DevicesFile::unreadable);
  // The device is kept in memory alone: the path still holds a folder afterwards, yet the store
  // counts one device.
  store.add(device("00000001", "t"));
  EXPECT_TRUE(std::filesystem::is_directory(file));
  EXPECT_EQ(store.devices().size(), 1U);
}

TEST_F(DevicesFileTest, ExtraKeysReadAndDroppedAtNextSave) {
  // The keys also stand in the reverse of the saved order, which must not matter to the reader.
  test::write_file(file, R"([{"extra":[1],"hash":"h","seen":2,"added":1,"name":"n","id":"1"}])");
  auto store = load();
  ASSERT_EQ(store.devices().size(), 1U);
  store.save();
  EXPECT_EQ(test::read_file(file).find("extra"), std::string::npos);
}

TEST_F(DevicesFileTest, TokenMarksSeenAndSavesAtMostEveryTenMinutes) {
  auto store = load();
  store.add(device("aa", "tok"));
  EXPECT_FALSE(store.find_token("other"));
  // The ten minutes run from 1000, when the device was added and saved, not from its seen value of
  // 100. At 1600 exactly 600 s have passed, so only memory changes; at 1601 the file follows.
  now = 1600;
  EXPECT_EQ(store.find_token("tok"), "aa");
  EXPECT_EQ(store.devices()[0].seen, 1600U);
  EXPECT_NE(test::read_file(file).find("\"seen\": 100"), std::string::npos); // 600 s: not yet
  now = 1601;
  store.find_token("tok");
  EXPECT_NE(test::read_file(file).find("\"seen\": 1601"), std::string::npos);
}

TEST_F(DevicesFileTest, ForgetRemovesEveryDeviceWithTheIdAndTheirTokens) {
  auto entry = [](std::string_view token) {
    return R"({"id":"d","name":"a","added":1,"seen":1,"hash":")" + token_hash(token) + "\"}";
  };
  test::write_file(file, "[" + entry("one") + "," + entry("two") + "]");
  auto store = load();
  ASSERT_EQ(store.devices().size(), 2U);
  // These entries are written without the line breaks and indents a save produces, so even a
  // needless save with the same content would show as a difference.
  auto before = test::read_file(file);
  EXPECT_FALSE(store.forget("zz"));
  EXPECT_EQ(test::read_file(file), before);
  EXPECT_TRUE(store.forget("d"));
  EXPECT_FALSE(store.find_token("one"));
  EXPECT_FALSE(store.find_token("two"));
}

TEST(Tokens, HashAndComparison) {
  // The expected text is the published SHA-256 test value for "abc", in lowercase hex.
  EXPECT_EQ(token_hash("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(random_bytes(32).size(), 32U);
  EXPECT_NE(random_bytes(16), random_bytes(16));
  EXPECT_TRUE(same_bytes("abc", "abc"));
  EXPECT_FALSE(same_bytes("abc", "abd"));
  // A matching beginning is not enough: the lengths must agree too.
  EXPECT_FALSE(same_bytes("abc", "abcd"));
  EXPECT_TRUE(same_bytes("", ""));
}

} // namespace
} // namespace tov::remote
