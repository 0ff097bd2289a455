#pragma once
// The sign-in store: the one place every secret of the settings passes on its
// way between memory and the download list file.
//
// Reading turns each stored form back into its secret; a "keychain:"
// reference is read from the keychain, but only when it names this program's
// service and this data folder's namespace: any other reference reads as
// absent. Saving gives each secret its stored form: the reference when the
// keychain is known to hold that very secret, otherwise the sealed "dpapi:"
// form, while the worker thread "sign-ins" writes the secret into the keychain,
// reads it back to confirm it, and later removes entries no saved setting
// refers to. After a confirmed write the application saves the list again, so
// the file then carries the reference. Nothing that draws the interface ever
// waits for the keychain: saves only queue work.
//
// A stored form that cannot be read back (a reference whose entry does not
// read, a sealed text that no longer opens) leaves the secret empty in memory,
// but the store keeps the stored form and the next save writes it back
// unchanged, so nothing is lost while it cannot be read.
//
// Keychain entries: service = keychain_service(); account = namespace + "/" +
// name, the namespace naming the data folder (data_folder_namespace) and the
// name the secret ("proxy", "debrid/{id}", "login/{hash}"). Entries of other
// data folders live beside this one's and are never touched.
//
// Every member may be called from any thread.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>

#include "app/secrets/forms.hpp"
#include "app/secrets/keychain.hpp"
#include "app/secrets/secret_settings.hpp"

namespace tov::secrets {

// Where sign-ins live, for the Options page. Values 0 and 2 are only answers
// of SignInStore::status, never held.
enum class StoreStatus : std::uint8_t {
  checking = 0,    // the first probe was asked for and has not finished
  in_keychain = 1, // sign-ins go to the keychain
  portable = 2,    // this store keeps nothing in the keychain (portable copy)
  locked = 3,      // the keychain is locked: sign-ins stay in the settings
  no_keychain = 4, // no keychain answered: sign-ins stay in the settings
  unprobed = 5,
};

enum class Enabled : bool { no, yes };
enum class Threaded : bool { no, yes };

inline constexpr std::string_view k_proxy_name = "proxy";

// Eight lower-case hexadecimal digits naming a data folder: the 64-bit FNV-1a
// hash of the folder's text (made absolute and lexically normal, without a
// trailing "/", so that every spelling of one path names the same folder;
// bytes that are not UTF-8 replaced by U+FFFD; an empty text without a
// folder), folded to 32 bits. Letter case counts: Linux folders that differ
// only in case are different folders.
std::string data_folder_namespace(const std::optional<std::filesystem::path>& data_dir);

// "debrid/{id}".
std::string debrid_name(std::uint64_t id);
// "login/" + 16 hexadecimal digits of the FNV-1a hash of site + "\n" + user.
std::string login_name(std::string_view site, std::string_view user);
// `name` when `used` lacks it, else the first free name + "-2", "-3"...;
// the chosen name is added to `used`.
std::string unique_name(std::set<std::string>& used, std::string_view name);

class SignInStore {
public:
  SignInStore(std::string service, std::string ns, std::shared_ptr<CredentialStore> backend, Enabled enabled,
              Threaded threaded);
  // Stops the worker and waits for its pass to end.
  ~SignInStore();
  SignInStore(const SignInStore&) = delete;
  SignInStore& operator=(const SignInStore&) = delete;

  const std::string& service() const { return service_; }
  const std::string& ns() const { return ns_; }
  CredentialStore& backend() { return *backend_; }

  // The secret a stored form stands for; never fails. `name` is the secret's
  // name in this save order ("proxy", "debrid/7", "login/..."): when the form
  // cannot be read, it is kept under that name (a reference is also kept
  // under its own account name without one). With the pass-through switch on,
  // the text comes back unchanged. Reading a reference asks the keychain on
  // the calling thread.
  std::string reveal(std::string_view stored, std::optional<std::string_view> name = std::nullopt);

  // A copy of the settings with every secret in its stored form; queues the
  // keychain writes and records which entries the saved settings refer to.
  // Never waits for the keychain.
  settings::Settings for_saving(const settings::Settings& settings);

  // After the list file was written: asks the worker to remove entries no
  // longer referred to, unless the last removal pass already kept exactly
  // those.
  void after_list_written();

  // Portable without a keychain; Checking (and the worker is woken) until the
  // first probe has answered.
  StoreStatus status();
  // Writes or a removal pass are waiting or under way.
  bool busy();
  // Confirmed keychain writes since start; when it moves, the list is saved
  // again so the settings carry the new references.
  std::uint64_t writes_done();
  // Whether a stored form that did not read is kept for `name`.
  bool kept_reference(std::string_view name);
  // Drops the kept form of `name`: the user cleared a secret that did not
  // read, so the next save writes it empty.
  void forget_kept(std::string_view name);

  // Starts the worker on first need (threaded stores), else wakes it.
  void wake();
  // One pass of the worker on the calling thread: probe when not yet done,
  // the queued writes, then a requested removal pass.
  void run_pass();
  // Waits until nothing is queued or under way; false when `limit` passed,
  // and at once when no worker runs to do what is queued.
  bool wait_until_idle(std::chrono::milliseconds limit);

private:
  struct Pending {
    std::string label;
    std::string secret;
  };
  struct Batch {
    std::set<KeychainKey> keys;
    bool wake = false;
  };

  std::string stored_form(std::set<std::string>& used, Batch& batch, std::string_view base_name,
                          const std::function<std::string()>& label, std::string_view secret);
  std::string sealed_or_left_out(std::string_view name, std::string_view secret);
  bool owns(const KeychainKey& key) const;
  bool idle_locked() const;
  void write_pending(StoreStatus status);
  void prune(StoreStatus status);
  void worker_loop();

  const std::string service_;
  const std::string ns_;
  const std::shared_ptr<CredentialStore> backend_;
  const bool enabled_;
  const bool threaded_;

  std::mutex mutex_;
  std::condition_variable wake_up_;
  std::condition_variable idle_;
  std::optional<std::set<KeychainKey>> last_pruned_;
  std::map<KeychainKey, std::string> in_keychain_;
  std::map<std::string, std::string, std::less<>> kept_references_;
  std::map<KeychainKey, Pending> pending_;
  std::map<KeychainKey, std::string> in_settings_;
  std::set<KeychainKey> referenced_;
  std::set<std::string, std::less<>> told_unreadable_;
  std::set<std::string, std::less<>> told_unsealed_;
  std::uint64_t writes_done_ = 0;
  StoreStatus status_ = StoreStatus::unprobed;
  bool prune_requested_ = false;
  bool worker_running_ = false;
  bool in_pass_ = false;
  bool stop_ = false;
  std::thread worker_;
};

// The process's store, built on first use: keychain_service(), the namespace
// of ipc::data_dir(), enabled unless this is a portable copy (TOV_DATA_DIR set,
// or no portable data folder), threaded. It lives until the process ends.
// While a UseStore lives on the calling thread, that store instead.
SignInStore& sign_in_store();

// Points sign_in_store() of the calling thread at another store while it
// lives: tests and tools that must not touch the user's keychain.
class UseStore {
public:
  explicit UseStore(SignInStore& store);
  ~UseStore();
  UseStore(const UseStore&) = delete;
  UseStore& operator=(const UseStore&) = delete;

private:
  SignInStore* previous_;
};

// The entry points the settings code calls; each goes to sign_in_store().
std::string reveal_secret(std::string_view stored);
std::string reveal_secret(std::string_view stored, std::string_view name);
settings::Settings settings_for_saving(const settings::Settings& settings);
void after_list_written();

// What a secret field is written as: the text unchanged with the pass-through
// switch on, else protect_secret of it.
std::string serialize_secret(std::string_view secret);

} // namespace tov::secrets
