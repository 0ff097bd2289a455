/*
 * Gives tests whole-file reading and writing, item text in the list's object form, and a base
 * fixture. The fixture puts a fake keychain behind a sign-in store and puts that store in use for
 * as long as the test object lives. Tests build their files under its temporary folder, mostly at
 * list_path, whose parent folder is not made here.
 */
#pragma once
// Shared pieces of the list store tests: a data folder of their own and a
// sign-in store that never reaches the user's keychain.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "app/secrets/sign_in_store.hpp"
#include "app/store/list_file.hpp"
#include "model_support.hpp"
#include "secrets_support.hpp"
#include "support/temp_dir.hpp"

namespace tov::store::test {

namespace fs = std::filesystem;

inline std::string read_text(const fs::path& path) {
  // Binary mode keeps the bytes as they are, line ends included. A file that is missing reads as
  // an empty string.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_text(const fs::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// tests/fixtures/app/store/<name>.
inline std::string store_fixture(std::string_view name) {
  return model::test::fixture("store/" + std::string(name));
}

// A plain item as the list file holds it.
inline std::string item_json(std::uint64_t id, std::string_view url, const fs::path& dest,
                             std::string_view status) {
  // Doubled braces stand for single ones in the format. The texts go in as they are, so callers
  // pass values that need no JSON escape.
  return fmt::format(R"({{"id": {}, "url": "{}", "file_name": "{}", "dest": "{}", "size": 5000,
    "downloaded": 9, "status": "{}", "category": "General", "description": "", "last_try": null,
    "error": null, "resumable": true}})",
                     id, url, dest.filename().string(), dest.string(), status);
}

class StoreTest : public testing::Test {
protected:
  // The marks of unreadable lists outlive the fixture, so they are cleared for the next test.
  void TearDown() override { detail::forget_unreadable_lists(); }

  fs::path list_path() const { return dir_ / "data" / "downloads.json"; }

  tov::test::TempDir dir_;
  secrets::test::KeyHome home_;
  std::shared_ptr<secrets::test::FakeKeychain> keychain_ = std::make_shared<secrets::test::FakeKeychain>();
  // Comes after the keychain it is given and before use_, which is built from it and so goes first
  // at the end.
  secrets::SignInStore store_{"TOV-test-store", "0a1b2c3d", keychain_, secrets::Enabled::yes,
                              secrets::Threaded::no};
  secrets::UseStore use_{store_};
};

} // namespace tov::store::test
