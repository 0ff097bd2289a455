/*
 * Moves sign-in secrets between plain text in memory, stored forms in the settings and keychain
 * entries. for_saving() returns stored forms at once and queues keychain writes; the worker
 * probes, writes and prunes in run_pass(), and a later save then finds the secret in in_keychain_
 * and emits a reference instead of sealed text. after_list_written() belongs after the list is on
 * disk, because it lets the worker remove entries the latest save did not name. mutex_ guards the
 * shared maps, status and flags, and is released around keychain calls and sealing.
 */
#include "app/secrets/sign_in_store.hpp"

#include <cstdlib>
#include <system_error>
#include <utility>

#include <pthread.h>

#include <fmt/format.h>
#include <openssl/crypto.h>

#include "app/secrets/keychain_text.hpp"
#include "app/secrets/log.hpp"
#include "base/utf8.hpp"
#include "i18n/i18n.hpp"
#include "ipc/datadir.hpp"

namespace tov::secrets {
namespace {

// 64-bit FNV-1a. Its results become part of account names, so any change to it would leave
// existing entries under names nobody looks up.
std::uint64_t fnv1a64(std::string_view bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (unsigned char byte : bytes) {
    hash ^= byte;
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

// OPENSSL_cleanse is used because a compiler may drop an ordinary overwrite of memory that is not
// read again. It must run before clear(), which sets the size to zero.
void wipe(std::string& text) {
  if (!text.empty())
    OPENSSL_cleanse(text.data(), text.size());
  text.clear();
}

// One text for every spelling of a folder's path ("data", "./data/",
// "/home/ann/data"): the keyring entries are found whichever one names it.
std::string folder_text(const std::filesystem::path& folder) {
  if (folder.empty())
    return std::string();
  std::error_code error;
  std::filesystem::path whole = std::filesystem::absolute(folder, error);
  if (error)
    whole = folder;
  whole = whole.lexically_normal();
  // After normalizing, "/home/ann/data/" has an empty filename, and parent_path() drops the
  // trailing slash. The root also has no filename and is left as it is.
  if (!whole.has_filename() && whole != whole.root_path())
    whole = whole.parent_path();
  return utf8::sanitized(whole.native());
}

} // namespace

// XORs the two halves of the hash into 32 bits: 0x00000001000000ff gives 0x1 ^ 0xff = 0xfe,
// printed as "000000fe". Hex digits hold no "/", so the first "/" of an account always ends the
// namespace.
std::string data_folder_namespace(const std::optional<std::filesystem::path>& data_dir) {
  std::string text = data_dir ? folder_text(*data_dir) : std::string();
  std::uint64_t hash = fnv1a64(text);
  auto folded = static_cast<std::uint32_t>((hash >> 32) ^ (hash & 0xFFFFFFFFULL));
  return fmt::format("{:08x}", folded);
}

std::string debrid_name(std::uint64_t id) {
  return fmt::format("debrid/{}", id);
}

// The line break keeps the pairs "ab", "c" and "a", "bc" from hashing the same text.
std::string login_name(std::string_view site, std::string_view user) {
  std::string text;
  text.reserve(site.size() + 1 + user.size());
  text.append(site).append("\n").append(user);
  return fmt::format("login/{:016x}", fnv1a64(text));
}

// Three equal names in one save become "proxy", "proxy-2" and "proxy-3". The suffix depends on the
// order of the calls, so that order must stay stable between saves.
std::string unique_name(std::set<std::string>& used, std::string_view name) {
  std::string chosen(name);
  for (unsigned n = 2; used.contains(chosen); ++n)
    chosen = fmt::format("{}-{}", name, n);
  used.insert(chosen);
  return chosen;
}

SignInStore::SignInStore(std::string service, std::string ns, std::shared_ptr<CredentialStore> backend,
                         Enabled enabled, Threaded threaded)
    : service_(std::move(service)), ns_(std::move(ns)), backend_(std::move(backend)),
      enabled_(enabled == Enabled::yes), threaded_(threaded == Threaded::yes) {}

// stop_ is set under the mutex so that the worker can't miss it between testing its condition and
// going to sleep. A running pass is finished first; writes still queued after it are dropped.
SignInStore::~SignInStore() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_up_.notify_all();
  if (worker_.joinable())
    worker_.join();
}

// The size test rejects an account that ends right after the namespace's "/", which would name no
// sign-in.
bool SignInStore::owns(const KeychainKey& key) const {
  return key.service == service_ && account_namespace(key.account) == ns_ &&
         key.account.size() > ns_.size() + 1;
}

// Returns the secret, or an empty text on failure. An unreadable form is remembered in
// kept_references_ under its name, and stored_form() writes it back while the secret is empty, so
// a failed read doesn't erase the sign-in at the next save. A sealed form read without a name
// can't be remembered this way.
std::string SignInStore::reveal(std::string_view stored, std::optional<std::string_view> name) {
  if (pass_through())
    return std::string(stored);
  if (!stored.starts_with(k_keychain_prefix)) {
    auto secret = read_unreferenced(stored);
    if (secret) {
      if (name) {
        std::lock_guard lock(mutex_);
        if (auto kept = kept_references_.find(*name); kept != kept_references_.end())
          kept_references_.erase(kept);
      }
      return std::move(*secret);
    }
    bool first = false;
    {
      std::lock_guard lock(mutex_);
      if (name)
        kept_references_.insert_or_assign(std::string(*name), std::string(stored));
      // Warns once per distinct stored text, however often it is read.
      first = told_unreadable_.emplace(stored).second;
    }
    if (first)
      logger()->warn("sign-ins: {} can't be decrypted ({}); its stored form is kept",
                     name.value_or("a secret"), secret.error().reason);
    return std::string();
  }

  auto key = parse_reference(stored);
  if (!key) {
    logger()->warn("sign-ins: a keychain reference that doesn't read");
    return std::string();
  }
  // Without a given name the account supplies it: "1a2b3c4d/debrid/7" gives "debrid/7", the name a
  // save looks up.
  std::string kept_name(name ? *name : account_name(key->account));
  // Starts as a successful read that found nothing, so a reference that isn't ours takes the same
  // path as a missing entry.
  KeychainResult<std::optional<std::string>> read = std::optional<std::string>();
  std::string_view absent_because = "no such entry";
  if (!owns(*key)) {
    // A list file must not make us fetch another program's or another data
    // folder's secret: such a reference reads as if its entry were missing.
    absent_because = "it names another program or data folder";
  } else {
    bool known_absent = false;
    {
      std::lock_guard lock(mutex_);
      // Once the keychain is known to be absent, further references fail here without asking it
      // again.
      known_absent = status_ == StoreStatus::no_keychain;
    }
    if (known_absent)
      read = std::unexpected(KeychainError(KeychainErrorKind::no_keychain));
    else
      read = backend_->read(key->service, key->account);
  }

  if (read && *read) {
    std::lock_guard lock(mutex_);
    kept_references_.erase(kept_name);
    // The copy is recorded before the value is moved out. It lets the next save emit the reference
    // without writing the entry again.
    in_keychain_.insert_or_assign(*key, **read);
    return std::move(**read);
  }
  std::string why =
      read ? std::string(absent_because) : keychain_error_fmt(read.error().kind(), read.error().detail());
  {
    std::lock_guard lock(mutex_);
    // Only an unprobed status is replaced; the result of a finished probe stands.
    if (!read && read.error().kind() == KeychainErrorKind::no_keychain && status_ == StoreStatus::unprobed)
      status_ = StoreStatus::no_keychain;
    kept_references_.insert_or_assign(kept_name, std::string(stored));
  }
  logger()->warn("sign-ins: {} can't be read from the keychain ({}); its reference is kept", kept_name, why);
  return std::string();
}

// Takes mutex_ itself, so callers must have released it; stored_form() unlocks before each call.
std::string SignInStore::sealed_or_left_out(std::string_view name, std::string_view secret) {
  auto sealed = seal_secret(secret);
  if (sealed)
    return std::move(*sealed);
  // Never written in the clear: the field is left empty and the keychain
  // write, when one is queued, brings the reference at the next save.
  bool first = false;
  {
    std::lock_guard lock(mutex_);
    first = told_unsealed_.emplace(name).second;
  }
  if (first)
    logger()->warn("sign-ins: {} couldn't be encrypted ({}); it is left out of the settings", name,
                   sealed.error().message());
  return std::string();
}

// Gives the kept form for an empty secret, a reference for one known to be in the keychain, and
// sealed text otherwise, queueing a write where one is worth trying.
std::string SignInStore::stored_form(std::set<std::string>& used, Batch& batch, std::string_view base_name,
                                     const std::function<std::string()>& label, std::string_view secret) {
  // The name is claimed even for an empty secret, so the suffixes of later duplicates don't shift.
  std::string name = unique_name(used, base_name);
  std::unique_lock lock(mutex_);
  if (secret.empty()) {
    auto kept = kept_references_.find(name);
    if (kept == kept_references_.end())
      return std::string();
    // Counts the unread entry as referenced, or the next prune would remove it. A kept sealed form
    // doesn't parse and adds nothing.
    if (auto key = parse_reference(kept->second))
      batch.keys.insert(std::move(*key));
    return kept->second;
  }
  // A new secret replaces whatever stood there and could not be read.
  kept_references_.erase(name);
  if (!enabled_) {
    lock.unlock();
    return sealed_or_left_out(name, secret);
  }
  KeychainKey key{service_, fmt::format("{}/{}", ns_, name)};
  // Listed before the entry exists, so that the prune after its write spares it.
  batch.keys.insert(key);
  // The value is compared too: a changed password falls through and is written again.
  if (auto known = in_keychain_.find(key); known != in_keychain_.end() && known->second == secret)
    return reference_text(key);
  auto stays = in_settings_.find(key);
  // A secret that already failed to reach the keychain isn't retried until it changes: with "a" in
  // in_settings_, saving "a" queues nothing, saving "b" queues a write. An unprobed status still
  // queues, and the pass probes first.
  bool settled = (stays != in_settings_.end() && stays->second == secret) || status_ == StoreStatus::locked ||
                 status_ == StoreStatus::no_keychain;
  if (!settled) {
    // The label is built only when a write is queued, and under mutex_, so it must not call back
    // into the store. A newer secret replaces one still waiting under the same key.
    pending_.insert_or_assign(key, Pending{label(), std::string(secret)});
    batch.wake = true;
  }
  lock.unlock();
  return sealed_or_left_out(name, secret);
}

settings::Settings SignInStore::for_saving(const settings::Settings& settings) {
  settings::Settings copy = settings;
  std::set<std::string> used;
  Batch batch;
  copy.proxy_pass = stored_form(
      used, batch, k_proxy_name,
      [&] {
        return fmt::format("Tolvane: {} {}:{}", i18n::tr("proxy server"), settings.proxy_host,
                           settings.proxy_port);
      },
      settings.proxy_pass);
  for (auto& account : copy.debrid_accounts)
    account.secret = stored_form(
        used, batch, debrid_name(account.id),
        [&] { return fmt::format("Tolvane: {} ({})", debrid_display_name(account.service), account.user); },
        account.secret);
  for (auto& login : copy.site_logins)
    login.password = stored_form(
        used, batch, login_name(login.site, login.user),
        [&] { return fmt::format("Tolvane: {} ({})", login.site, login.user); }, login.password);
  {
    std::lock_guard lock(mutex_);
    // Replaces the whole set instead of adding to it, so entries of deleted sign-ins become
    // prunable.
    referenced_ = std::move(batch.keys);
  }
  if (batch.wake)
    wake();
  return copy;
}

// Pruning before the new list is on disk could remove entries that the old list still refers to.
// Nothing is requested when the references equal those of the last prune.
void SignInStore::after_list_written() {
  if (!enabled_)
    return;
  {
    std::lock_guard lock(mutex_);
    if (last_pruned_ && *last_pruned_ == referenced_)
      return;
    prune_requested_ = true;
  }
  wake();
}

// The first call only starts the probe and answers checking; the caller has to ask again for the
// result.
StoreStatus SignInStore::status() {
  if (!enabled_)
    return StoreStatus::portable;
  StoreStatus now;
  {
    std::lock_guard lock(mutex_);
    now = status_;
  }
  if (now != StoreStatus::unprobed)
    return now;
  wake();
  return StoreStatus::checking;
}

// mutex_ must be held. in_pass_ counts because write_pending() empties pending_ before its writes
// are done.
bool SignInStore::idle_locked() const {
  return pending_.empty() && !prune_requested_ && !in_pass_;
}

bool SignInStore::busy() {
  std::lock_guard lock(mutex_);
  return !idle_locked();
}

std::uint64_t SignInStore::writes_done() {
  std::lock_guard lock(mutex_);
  return writes_done_;
}

bool SignInStore::kept_reference(std::string_view name) {
  std::lock_guard lock(mutex_);
  return kept_references_.contains(name);
}

// After this a save with an empty secret writes an empty field, and a prune may remove the entry.
void SignInStore::forget_kept(std::string_view name) {
  std::lock_guard lock(mutex_);
  if (auto kept = kept_references_.find(name); kept != kept_references_.end())
    kept_references_.erase(kept);
}

void SignInStore::wake() {
  {
    std::lock_guard lock(mutex_);
    if (threaded_ && !worker_running_ && !stop_) {
      worker_running_ = true;
      // The new thread blocks on the mutex until this returns.
      try {
        worker_ = std::thread([this] { worker_loop(); });
      } catch (const std::system_error& error) {
        // Lets a later wake() try to start the thread again.
        worker_running_ = false;
        logger()->warn("sign-ins: the worker thread can't start ({})", error.what());
      }
      return;
    }
  }
  wake_up_.notify_all();
}

bool SignInStore::wait_until_idle(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  // Without a worker nothing changes while one waits.
  if (!worker_running_)
    return idle_locked();
  return idle_.wait_for(lock, limit, [&] { return idle_locked(); });
}

void SignInStore::worker_loop() {
  ::pthread_setname_np(::pthread_self(), "sign-ins");
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      // A disabled store must not get here: run_pass() would skip the probe, status_ would stay
      // unprobed and this wait would never block. for_saving(), after_list_written() and status()
      // therefore don't wake such a store.
      wake_up_.wait(lock, [&] {
        return stop_ || status_ == StoreStatus::unprobed || !pending_.empty() || prune_requested_;
      });
      if (stop_)
        return;
    }
    run_pass();
  }
}

// Probes if needed, then writes, then prunes, all by one snapshot of the status. A write that
// finds the keychain locked changes status_ for later saves, not for the rest of this pass.
void SignInStore::run_pass() {
  StoreStatus status;
  {
    std::lock_guard lock(mutex_);
    in_pass_ = true;
    status = status_;
  }
  if (enabled_ && status == StoreStatus::unprobed) {
    auto probed = backend_->probe(service_);
    StoreStatus found = StoreStatus::in_keychain;
    if (probed) {
      logger()->info("sign-ins: kept in the system's keychain");
    } else if (probed.error().kind() == KeychainErrorKind::locked) {
      found = StoreStatus::locked;
      logger()->info("sign-ins: the keychain is locked; kept in the settings");
    } else {
      found = StoreStatus::no_keychain;
      // "no keychain (no keychain: ...)" would say it twice.
      const auto& error = probed.error();
      bool plain_absence = error.kind() == KeychainErrorKind::no_keychain && !error.detail().empty();
      logger()->info("sign-ins: no keychain ({}); kept in the settings",
                     plain_absence ? error.detail() : error.message());
    }
    std::lock_guard lock(mutex_);
    // A reference read may have found no keychain in the meantime; that stands.
    if (status_ == StoreStatus::unprobed)
      status_ = found;
    status = status_;
  }
  write_pending(status);
  prune(status);
  {
    std::lock_guard lock(mutex_);
    in_pass_ = false;
  }
  idle_.notify_all();
}

void SignInStore::write_pending(StoreStatus status) {
  std::map<KeychainKey, Pending> work;
  {
    std::lock_guard lock(mutex_);
    // Taking the whole queue lets saves add entries while the keychain is being called; those wait
    // for the next pass.
    work.swap(pending_);
  }
  for (auto& [key, entry] : work) {
    if (status != StoreStatus::in_keychain) {
      std::lock_guard lock(mutex_);
      // Remembering the secret keeps the next save from queueing it again.
      in_settings_.insert_or_assign(key, entry.secret);
      wipe(entry.secret);
      continue;
    }
    // Wrapped in a lambda so that TRY can leave early with the error of either step. The entry is
    // read back because the next save will replace the sealed text with a bare reference to it.
    auto confirmed = [&]() -> KeychainResult<void> {
      TRY(backend_->write(key.service, key.account, entry.label, entry.secret));
      std::optional<std::string> back = TRY(backend_->read(key.service, key.account));
      bool same = back && *back == entry.secret;
      if (back)
        wipe(*back);
      if (!same)
        return std::unexpected(KeychainError(KeychainErrorKind::other, "it reads back otherwise"));
      return {};
    }();
    std::string_view name = account_name(key.account);
    if (confirmed) {
      logger()->info("sign-ins: {} kept in the keychain", name);
      std::lock_guard lock(mutex_);
      in_settings_.erase(key);
      in_keychain_.insert_or_assign(key, entry.secret);
      ++writes_done_;
    } else {
      logger()->warn("sign-ins: {} couldn't be written to the keychain ({}); kept in the settings", name,
                     confirmed.error().message());
      std::lock_guard lock(mutex_);
      // stored_form() stops queueing writes once it sees this status.
      if (confirmed.error().kind() == KeychainErrorKind::locked)
        status_ = StoreStatus::locked;
      in_settings_.insert_or_assign(key, entry.secret);
    }
    // Must come after the secret has been copied into either map.
    wipe(entry.secret);
  }
}

void SignInStore::prune(StoreStatus status) {
  std::set<KeychainKey> keep;
  {
    std::lock_guard lock(mutex_);
    // Cleared under the same lock that copies referenced_, so a request made during this pass
    // stays set for the next one.
    if (!std::exchange(prune_requested_, false))
      return;
    keep = referenced_;
  }
  // Without a usable keychain the next successful save asks again.
  if (status != StoreStatus::in_keychain)
    return;
  auto listed = backend_->list(service_, ns_);
  if (!listed) {
    logger()->warn("sign-ins: the keychain's entries can't be listed ({})", listed.error().message());
  } else {
    std::string prefix = ns_ + "/";
    for (const std::string& account : *listed) {
      KeychainKey key{service_, account};
      // The prefix includes the "/", so "1a2b3c4d/" doesn't match "1a2b3c4d5/proxy". Accounts of
      // other namespaces are skipped even if listed.
      if (!account.starts_with(prefix) || keep.contains(key))
        continue;
      auto removed = backend_->remove(service_, account);
      if (!removed) {
        logger()->warn("sign-ins: {} couldn't be removed from the keychain ({})", account_name(account),
                       removed.error().message());
        continue;
      }
      logger()->info("sign-ins: {} removed from the keychain", account_name(account));
      std::lock_guard lock(mutex_);
      // Otherwise saving the same secret again would emit a reference to the removed entry.
      in_keychain_.erase(key);
    }
  }
  std::lock_guard lock(mutex_);
  // Stores the set this pass worked from, not the current referenced_, so a save made meanwhile
  // still gets its prune.
  last_pruned_ = std::move(keep);
}

namespace {

thread_local SignInStore* t_store = nullptr;

// TOV_DATA_DIR enables the keychain merely by being set, even to an empty value, and takes
// precedence over a portable folder.
bool store_enabled() {
  if (std::getenv("TOV_DATA_DIR") != nullptr)
    return true;
  return !ipc::portable_data_dir();
}

} // namespace

// A store set by UseStore on this thread wins. The global one takes its service, namespace and
// enabled state at first use; later changes to the environment don't reach it.
SignInStore& sign_in_store() {
  if (t_store != nullptr)
    return *t_store;
  // NOTE: never destroyed: its worker runs until the process ends.
  static SignInStore* global =
      new SignInStore(keychain_service(), data_folder_namespace(ipc::data_dir()), secret_service_store(),
                      store_enabled() ? Enabled::yes : Enabled::no, Threaded::yes);
  return *global;
}

// Overrides nest: each restores the one before it, so they must end in reverse order and on the
// thread that made them.
UseStore::UseStore(SignInStore& store) : previous_(std::exchange(t_store, &store)) {}
UseStore::~UseStore() {
  t_store = previous_;
}

std::string reveal_secret(std::string_view stored) {
  // Tested before sign_in_store(), so a pass-through read doesn't create the global store.
  if (pass_through())
    return std::string(stored);
  return sign_in_store().reveal(stored);
}

std::string reveal_secret(std::string_view stored, std::string_view name) {
  if (pass_through())
    return std::string(stored);
  return sign_in_store().reveal(stored, name);
}

settings::Settings settings_for_saving(const settings::Settings& settings) {
  return sign_in_store().for_saving(settings);
}

void after_list_written() {
  sign_in_store().after_list_written();
}

// Gives sealed text, not a reference; references for new secrets come from for_saving().
std::string serialize_secret(std::string_view secret) {
  if (pass_through())
    return std::string(secret);
  return protect_secret(secret);
}

} // namespace tov::secrets
