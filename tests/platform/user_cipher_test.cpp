/*
 * Checks the per-user key file and the texts sealed with it. Most tests load a UserCipher from a
 * key path in a temporary folder, either allowing the key to be made or insisting that it exists,
 * and then look at the file's modes and contents or seal and open texts. Two loads of one path
 * must give ciphers that open each other's texts. The last test goes through seal_for_user and
 * open_for_user, which find the key through XDG_CONFIG_HOME, and so runs in a child process.
 */
#include "platform/user_cipher.hpp"

#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/child.hpp"
#include "support/temp_dir.hpp"

namespace tov::platform {
namespace {

namespace fs = std::filesystem;
using tov::test::mode_of;
using tov::test::read_file;
using tov::test::write_file;

TEST(UserKeyPath, FollowsTheXdgRule) {
  EXPECT_EQ(user_key_path_from("/cfg", fs::path("/home/ann")), fs::path("/cfg/tolvane/secret.key"));
  // A relative XDG_CONFIG_HOME is ignored, as the XDG rule says.
  EXPECT_EQ(user_key_path_from("cfg", fs::path("/home/ann")),
            fs::path("/home/ann/.config/tolvane/secret.key"));
  EXPECT_EQ(user_key_path_from(std::nullopt, fs::path("/home/ann")),
            fs::path("/home/ann/.config/tolvane/secret.key"));
  EXPECT_EQ(user_key_path_from("", std::nullopt), std::nullopt);
}

// GoogleTest builds a new fixture for each test, so each has its own folder and starts without a
// key. The two folders above the key do not exist yet either; load has to make them.
class UserCipherTest : public testing::Test {
protected:
  fs::path key_file() const { return dir_ / "config" / "tolvane" / "secret.key"; }
  tov::test::TempDir dir_;
};

TEST_F(UserCipherTest, MakesAPrivateKeyOnceAndReadsItBack) {
  auto made = UserCipher::load(key_file(), KeyUse::create_if_missing);
  ASSERT_TRUE(made) << made.error().message();
  EXPECT_EQ(mode_of(key_file()), 0600u);
  EXPECT_EQ(mode_of(key_file().parent_path()), 0700u);
  EXPECT_EQ(fs::file_size(key_file()), k_user_key_size);
  // Kept before the second load, which is also allowed to create, to show that it leaves the bytes
  // alone.
  std::string key_bytes = read_file(key_file());

  auto again = UserCipher::load(key_file(), KeyUse::create_if_missing);
  ASSERT_TRUE(again);
  EXPECT_EQ(read_file(key_file()), key_bytes) << "an existing key must never be replaced";
  // Sealed by the first cipher and opened by the second, which had only the file to get the key
  // from.
  auto sealed = made->seal("hunter2");
  ASSERT_TRUE(sealed);
  EXPECT_EQ(again->open(*sealed), std::string("hunter2"));
  // No temporary file is left beside the key.
  EXPECT_EQ(std::distance(fs::directory_iterator(key_file().parent_path()), fs::directory_iterator()), 1);
}

TEST_F(UserCipherTest, KeepsItsModesUnderAnOpenUmask) {
  // The umask belongs to the whole process, so it is changed in a child. With a umask of 0 nothing
  // is masked off, and the modes come out as 0600 and 0700 only if load sets them itself.
  int code = tov::test::run_in_child([&] {
    ::umask(0);
    auto made = UserCipher::load(key_file(), KeyUse::create_if_missing);
    return made && mode_of(key_file()) == 0600 && mode_of(key_file().parent_path()) == 0700 ? 0 : 1;
  });
  EXPECT_EQ(code, 0);
}

TEST_F(UserCipherTest, OpeningNeverMakesAKey) {
  auto loaded = UserCipher::load(key_file(), KeyUse::existing_only);
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().code(), ENOENT);
  // Not even the folder may appear when only an existing key is asked for.
  EXPECT_FALSE(fs::exists(key_file().parent_path()));
}

TEST_F(UserCipherTest, ProcessesRacingToMakeTheKeyShareOne) {
  // All eight slots exist before the threads start and each thread fills its own, so no lock is
  // needed.
  std::vector<std::optional<UserCipher>> ciphers(8);
  std::vector<std::thread> threads;
  for (auto& slot : ciphers)
    threads.emplace_back([&] {
      if (auto made = UserCipher::load(key_file(), KeyUse::create_if_missing))
        slot.emplace(std::move(*made));
    });
  for (auto& t : threads)
    t.join();
  ASSERT_TRUE(ciphers[0]);
  auto sealed = ciphers[0]->seal("same key");
  ASSERT_TRUE(sealed);
  // One text opened by all eight shows that the losers of the race took the winner's key instead
  // of keeping their own.
  for (auto& cipher : ciphers) {
    ASSERT_TRUE(cipher);
    EXPECT_EQ(cipher->open(*sealed), std::string("same key"));
  }
}

TEST_F(UserCipherTest, SealedTextsAreFreshAndTamperEvident) {
  auto cipher = UserCipher::load(key_file(), KeyUse::create_if_missing);
  ASSERT_TRUE(cipher);
  // The explicit length of 8 keeps both NUL bytes, which a plain literal would end at.
  for (std::string plain : {std::string(), std::string("p"), std::string("pässwörd \xF0\x9F\x94\x91"),
                            std::string(5000, 'x'), std::string("\0binary\0", 8)}) {
    auto one = cipher->seal(plain);
    auto two = cipher->seal(plain);
    ASSERT_TRUE(one && two);
    // The overhead is constant, so a sealed text reveals the length of the plain one.
    EXPECT_EQ(one->size(), plain.size() + k_sealed_overhead);
    EXPECT_EQ(static_cast<unsigned char>((*one)[0]), k_sealed_version);
    EXPECT_NE(*one, *two) << "a fresh nonce each time";
    EXPECT_EQ(cipher->open(*one), plain);
    // An empty text is found in any string, and a single byte may turn up in the sealed bytes by
    // chance.
    if (plain.size() >= 4) {
      EXPECT_EQ(one->find(plain), std::string::npos);
    }
  }
  auto sealed = *cipher->seal("hunter2");
  // One bit is flipped in each byte in turn, the leading version byte included, so no part may go
  // unchecked.
  for (std::size_t i = 0; i < sealed.size(); ++i) {
    std::string changed = sealed;
    changed[i] = static_cast<char>(changed[i] ^ 0x01);
    EXPECT_FALSE(cipher->open(changed)) << "byte " << i;
  }
  EXPECT_FALSE(cipher->open(sealed.substr(0, sealed.size() - 1)));
  EXPECT_FALSE(cipher->open(sealed + "x"));
  EXPECT_FALSE(cipher->open(""));

  auto other = UserCipher::load(dir_ / "other" / "secret.key", KeyUse::create_if_missing);
  ASSERT_TRUE(other);
  EXPECT_FALSE(other->open(sealed)) << "another user's key must not open it";
}

struct BadKeyCase {
  const char* what;
  std::function<void(const fs::path& file)> spoil;
};

TEST_F(UserCipherTest, RefusesAKeyFileOthersCouldReadOrThatIsMalformed) {
  const BadKeyCase cases[] = {
      {"readable by the group", [](const fs::path& f) { ::chmod(f.c_str(), 0640); }},
      {"readable by everyone", [](const fs::path& f) { ::chmod(f.c_str(), 0604); }},
      {"one byte short", [](const fs::path& f) { fs::resize_file(f, k_user_key_size - 1); }},
      {"one byte long", [](const fs::path& f) { fs::resize_file(f, k_user_key_size + 1); }},
      {"empty", [](const fs::path& f) { fs::resize_file(f, 0); }},
      {"a symbolic link",
       [](const fs::path& f) {
         // The link leads to a key that is itself good, so being a link is the only ground for
         // refusal.
         fs::rename(f, f.parent_path() / "real.key");
         fs::create_symlink("real.key", f);
       }},
      {"a folder",
       [](const fs::path& f) {
         fs::remove(f);
         fs::create_directory(f);
       }},
      {"a FIFO",
       [](const fs::path& f) {
         // Opening a FIFO to read normally waits for a writer, and there is none here: load must
         // refuse it without hanging.
         fs::remove(f);
         ::mkfifo(f.c_str(), 0600);
       }},
      {"in a folder others may write", [](const fs::path& f) { ::chmod(f.parent_path().c_str(), 0777); }},
  };
  for (const auto& c : cases) {
    // A new folder for each case, since a spoiled key is left in place and would block the next
    // one.
    tov::test::TempDir dir;
    fs::path file = dir / "tolvane" / "secret.key";
    ASSERT_TRUE(UserCipher::load(file, KeyUse::create_if_missing));
    c.spoil(file);
    // symlink_status does not follow a link, so a link swapped for a regular file would show.
    auto before = fs::symlink_status(file).type();
    // Permission to create covers a missing key only; it must not lead to a bad one being
    // replaced.
    for (KeyUse use : {KeyUse::existing_only, KeyUse::create_if_missing}) {
      auto loaded = UserCipher::load(file, use);
      EXPECT_FALSE(loaded) << c.what;
    }
    EXPECT_EQ(fs::symlink_status(file).type(), before) << c.what << ": a refused key must stay as it was";
  }
}

TEST_F(UserCipherTest, RefusesAKeyFileOfAnotherUser) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "handing the file to another user needs root";
  ASSERT_TRUE(UserCipher::load(key_file(), KeyUse::create_if_missing));
  // Root can still read the file, so the refusal has to come from comparing owners, not from a
  // failed open.
  ASSERT_EQ(::chown(key_file().c_str(), 65534, 65534), 0);
  auto loaded = UserCipher::load(key_file(), KeyUse::create_if_missing);
  ASSERT_FALSE(loaded);
  EXPECT_NE(loaded.error().message().find("another user"), std::string::npos) << loaded.error().message();
}

TEST(UserCipherProcess, SealsWithTheUsersKeyAndMakesItOnDemand) {
  tov::test::TempDir dir;
  // Each step returns its own code, so the number the parent sees tells which one failed.
  int code = tov::test::run_in_child([&] {
    ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    forget_user_key();
    if (open_for_user(std::string(40, 'x')))
      return 1;
    if (fs::exists(dir / "tolvane"))
      return 2; // opening must not make a key
    auto sealed = seal_for_user("hunter2");
    if (!sealed || mode_of(dir / "tolvane" / "secret.key") != 0600)
      return 3;
    // Forgotten again so that opening depends on the key file just made.
    forget_user_key();
    return open_for_user(*sealed) == std::string("hunter2") ? 0 : 4;
  });
  EXPECT_EQ(code, 0);
}

} // namespace
} // namespace tov::platform
