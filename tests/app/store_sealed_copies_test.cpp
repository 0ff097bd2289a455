// A list that held its sign-ins in the clear (written by hand or by an
// earlier version) is loaded and saved the way the program does it: no copy
// the program keeps of it holds a secret in the clear afterwards, and what
// each copy holds still reads back as the secret.

#include <functional>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/secrets/forms.hpp"
#include "app/settings/settings.hpp"
#include "app/store/list_read.hpp"
#include "app/store/load.hpp"
#include "app/store/load_note.hpp"
#include "app/store/write.hpp"
#include "base/json_record.hpp"
#include "store_support.hpp"

namespace tov::store::test {
namespace {

using nlohmann::ordered_json;

constexpr std::string_view k_proxy = "PROXY-in-the-clear";
constexpr std::string_view k_login = "LOGIN-in-the-clear";
constexpr std::string_view k_token = "TOKEN-in-the-clear";

std::string token_secret() {
  return fmt::format(R"({{"kind":"token","token":"{}"}})", k_token);
}

// The settings as the program writes them, with the three secrets given in
// the clear.
ordered_json clear_settings() {
  settings::Settings defaults = settings::defaults();
  secrets::PassThrough pass;
  ordered_json out = ordered_json::parse(json::write(defaults).value());
  out["proxy_pass"] = k_proxy;
  out["site_logins"] = ordered_json::array({ordered_json::array({"files.example", "ann", k_login})});
  out["debrid_accounts"] = ordered_json::array(
      {ordered_json{{"id", 3}, {"service", "RealDebrid"}, {"user", "ann"}, {"secret", token_secret()}}});
  return out;
}

ordered_json values_of(const ordered_json& object) {
  ordered_json out = ordered_json::array();
  for (const auto& [key, value] : object.items())
    out.push_back(value);
  return out;
}

ordered_json list_of(ordered_json settings) {
  return ordered_json{
      {"version", 2}, {"next_id", 2}, {"items", ordered_json::array()}, {"settings", settings}};
}

struct ClearList {
  const char* name;
  std::function<std::string()> text;
  bool whole = true;
};

const ClearList k_lists[] = {
    {"the object forms", [] { return list_of(clear_settings()).dump(2); }},
    {"a debrid account by position",
     [] {
       ordered_json settings = clear_settings();
       settings["debrid_accounts"] =
           ordered_json::array({ordered_json::array({3, "RealDebrid", true, "ann", "", token_secret()})});
       return list_of(settings).dump(2);
     }},
    {"the settings by position", [] { return list_of(values_of(clear_settings())).dump(2); }},
    {"the list by position",
     [] {
       // next_id, items, columns, workspace_columns, settings, queues, version
       return ordered_json::array(
                  {2, ordered_json::array(), nullptr, nullptr, clear_settings(), ordered_json::array(), 2})
           .dump();
     }},
    {"an escaped clear text",
     [] {
       ordered_json settings = clear_settings();
       settings["proxy_pass"] = fmt::format("plain:keychain:{}", k_proxy);
       return list_of(settings).dump(2);
     }},
    {"on one line, after a byte-order mark",
     [] { return "\xEF\xBB\xBF" + list_of(clear_settings()).dump(); }},
    {"a list cut off",
     [] {
       ordered_json list = list_of(clear_settings());
       list["items"] = ordered_json::array({ordered_json{{"id", 1}, {"url", "http://127.0.0.1:9/a.bin"}}});
       std::string text = list.dump(2);
       return text.substr(0, text.size() - 12);
     },
     false},
};

class SealedCopies : public StoreTest {
protected:
  // Loaded and saved twice, as a run of the program does it.
  void load_and_save(const fs::path& list) {
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    DownloadList loaded = load_list_noting(list, now).list;
    const std::optional<model::Layout> none;
    for (int save = 0; save < 2; ++save) {
      auto bytes =
          serialize_list(list, {loaded.next_id, loaded.items, none, none, loaded.settings, loaded.queues});
      ASSERT_TRUE(bytes) << bytes.error().message();
      ASSERT_TRUE(write_list_file(list, *bytes));
    }
  }
};

TEST_F(SealedCopies, NoCopyOfTheListHoldsASignInInTheClear) {
  for (const ClearList& row : k_lists) {
    SCOPED_TRACE(row.name);
    const fs::path folder = dir_ / row.name;
    const fs::path list = folder / "downloads.json";
    fs::create_directories(folder);
    const std::string text = row.text();
    write_text(list, text);
    // The backups an earlier version left, older than the rotation's age.
    const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(2);
    for (unsigned n = 0; n < 3; ++n) {
      write_text(backup_path(list, n), row.whole ? text : list_of(clear_settings()).dump(2));
      fs::last_write_time(backup_path(list, n), old_time);
    }
    // The user's own copies are never the program's to change.
    const std::vector<std::string> own = {"downloads.json.mine.bak", "my-downloads.json",
                                          "downloads.json.x.bak"};
    for (const auto& name : own)
      write_text(folder / name, text);

    load_and_save(list);

    std::size_t copies = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      const std::string held = read_text(entry.path());
      if (std::ranges::find(own, name) != own.end()) {
        EXPECT_EQ(held, text) << name << " was changed";
        continue;
      }
      for (std::string_view secret : {k_proxy, k_login, k_token})
        EXPECT_EQ(held.find(secret), std::string::npos) << secret << " in " << name << ":\n" << held;
      if (name == "downloads.json")
        continue;
      ++copies;
      // What the copy keeps reads back as the secrets it had.
      secrets::PassThrough pass;
      auto read = read_list_keeping_items(std::string_view(held));
      if (!read)
        continue; // the damaged list's own copy
      const auto& s = read->file.settings;
      const std::string proxy = row.name == std::string("an escaped clear text")
                                    ? fmt::format("keychain:{}", k_proxy)
                                    : std::string(k_proxy);
      for (const auto& [stored, secret] :
           {std::pair{s.proxy_pass, proxy}, std::pair{s.site_logins.at(0).password, std::string(k_login)},
            std::pair{s.debrid_accounts.at(0).secret, token_secret()}}) {
        if (stored.starts_with("keychain:"))
          continue; // the list's own reference, once the keychain holds it
        EXPECT_TRUE(stored.starts_with("dpapi:")) << name << ": " << stored;
        EXPECT_EQ(secrets::read_unreferenced(stored).value_or("(unreadable)"), secret) << name;
      }
    }
    EXPECT_GE(copies, row.whole ? 3u : 4u) << "the backups, and the copy of a damaged list";
    EXPECT_EQ(fs::last_write_time(backup_path(list, 2)), old_time)
        << "a copy sealed in place keeps its time: the rotation counts from it";
  }
}

} // namespace
} // namespace tov::store::test
