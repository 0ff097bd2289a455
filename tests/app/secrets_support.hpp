#pragma once
// Shared pieces of the sign-in tests: a keychain in memory, a user key in a
// temporary folder, and the log lines the secrets code wrote.

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <spdlog/sinks/base_sink.h>

#include <gtest/gtest.h>

#include "app/secrets/forms.hpp"
#include "app/secrets/keychain.hpp"
#include "base/log.hpp"
#include "platform/user_cipher.hpp"
#include "support/env_guard.hpp"
#include "support/temp_dir.hpp"

namespace tov::secrets::test {

// Every line logged in this process, as "target message". Installed once, on
// first use: the log set-up is once per process.
class RecordingSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    lines_.push_back(fmt::format("{} {}", std::string_view(msg.logger_name.data(), msg.logger_name.size()),
                                 std::string_view(msg.payload.data(), msg.payload.size())));
  }
  void flush_() override {}

private:
  std::vector<std::string> lines_;
};

inline RecordingSink& log_lines() {
  static std::shared_ptr<RecordingSink> sink = [] {
    auto made = std::make_shared<RecordingSink>();
    EXPECT_TRUE(log::install(*log::Filter::parse("trace"), made)) << "another test installed the log first";
    return made;
  }();
  return *sink;
}

// The lines logged since `from` (an earlier size of the list).
inline std::vector<std::string> lines_since(std::size_t from) {
  auto all = log_lines().lines();
  return {all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end()};
}

inline std::size_t count_containing(const std::vector<std::string>& lines, std::string_view text) {
  std::size_t n = 0;
  for (const auto& line : lines)
    n += line.find(text) != std::string::npos;
  return n;
}

// Points the user key at a private folder for one test.
class KeyHome {
public:
  KeyHome() { platform::forget_user_key(); }
  ~KeyHome() { platform::forget_user_key(); }
  std::filesystem::path key_file() const { return dir_ / "tolvane" / "secret.key"; }

private:
  tov::test::TempDir dir_;
  tov::test::EnvGuard config_home_{"XDG_CONFIG_HOME", dir_.path().string()};
};

// A keychain in memory. Each operation can be made to fail; `read_back`
// changes what reads give back after a write. Any thread.
class FakeKeychain final : public CredentialStore {
public:
  struct Entry {
    std::string label;
    std::string secret;
  };

  KeychainResult<void> probe(std::string_view) override {
    std::lock_guard lock(mutex_);
    ++probes;
    if (probe_error)
      return std::unexpected(*probe_error);
    return {};
  }

  KeychainResult<std::optional<std::string>> read(std::string_view service,
                                                  std::string_view account) override {
    std::lock_guard lock(mutex_);
    ++reads;
    if (read_error)
      return std::unexpected(*read_error);
    auto found = entries_.find({std::string(service), std::string(account)});
    if (found == entries_.end())
      return std::optional<std::string>();
    return std::optional<std::string>(read_back ? read_back(found->second.secret) : found->second.secret);
  }

  KeychainResult<void> write(std::string_view service, std::string_view account, std::string_view label,
                             std::string_view secret) override {
    std::lock_guard lock(mutex_);
    ++writes;
    if (write_error)
      return std::unexpected(*write_error);
    entries_[{std::string(service), std::string(account)}] = Entry{std::string(label), std::string(secret)};
    return {};
  }

  KeychainResult<void> remove(std::string_view service, std::string_view account) override {
    std::lock_guard lock(mutex_);
    ++removes;
    if (remove_error)
      return std::unexpected(*remove_error);
    entries_.erase({std::string(service), std::string(account)});
    return {};
  }

  KeychainResult<std::vector<std::string>> list(std::string_view service, std::string_view ns) override {
    std::lock_guard lock(mutex_);
    ++lists;
    if (list_error)
      return std::unexpected(*list_error);
    std::vector<std::string> accounts;
    for (const auto& [key, entry] : entries_)
      if (key.first == service && (ns.empty() || account_namespace(key.second) == ns))
        accounts.push_back(key.second);
    return accounts;
  }

  void put(std::string service, std::string account, std::string secret) {
    std::lock_guard lock(mutex_);
    entries_[{std::move(service), std::move(account)}] = Entry{"planted", std::move(secret)};
  }
  std::optional<Entry> get(const std::string& service, const std::string& account) {
    std::lock_guard lock(mutex_);
    auto found = entries_.find({service, account});
    if (found == entries_.end())
      return std::nullopt;
    return found->second;
  }
  std::size_t size() {
    std::lock_guard lock(mutex_);
    return entries_.size();
  }
  int total_calls() {
    std::lock_guard lock(mutex_);
    return probes + reads + writes + removes + lists;
  }

  // Set these before the store may call in; counters read after it is idle.
  std::optional<KeychainError> probe_error, read_error, write_error, remove_error, list_error;
  std::function<std::string(const std::string&)> read_back;
  int probes = 0, reads = 0, writes = 0, removes = 0, lists = 0;

private:
  std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, Entry> entries_;
};

} // namespace tov::secrets::test
