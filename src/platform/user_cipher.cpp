/*
 * Keeps one random key per user in a private file and seals short texts with it. seal_for_user and
 * open_for_user go through with_user_cipher, which loads the key under a mutex on first need and
 * keeps it in a process-wide slot. Loading checks the folder and the file before reading a byte,
 * and creates a key only when the caller allows it and the error is ENOENT. Other errors leave the
 * file as it is, since a new key could not open texts sealed with the old one. Key copies are
 * wiped when their holders go away.
 */
#include "platform/user_cipher.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "platform/dirs.hpp"
#include "platform/folders.hpp"
#include "platform/unique_fd.hpp"

namespace tov::platform {
namespace {

namespace fs = std::filesystem;
using Key = std::array<unsigned char, k_user_key_size>;

// Wipes a key copy on every path out of a function.
struct KeyWipe {
  // A reference, so the wiped bytes are the caller's own. Declare the guard after the key: it is
  // then destroyed first, while the key still exists.
  Key& key;
  ~KeyWipe() { OPENSSL_cleanse(key.data(), key.size()); }
};

struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

Error refused(const fs::path& file, std::string_view why) {
  return Error(fmt::format("the key file {} is refused: {}", file.string(), why));
}

// Another user who may write the folder could swap the key file for one of
// theirs and read what we seal afterwards.
Result<void> check_folder(const fs::path& file) {
  fs::path folder = file.parent_path();
  struct stat st {};
  // lstat does not follow links, so a folder that is itself a symbolic link is refused below. A
  // missing folder gives ENOENT, which load treats like a missing key file.
  if (::lstat(folder.c_str(), &st) != 0)
    return std::unexpected(Error::from_errno("lstat"));
  if (!S_ISDIR(st.st_mode))
    return std::unexpected(refused(file, "its folder is not a folder"));
  if (st.st_uid != ::geteuid())
    return std::unexpected(refused(file, "its folder belongs to another user"));
  // 022 is the write bit of group and others: 0755 passes, 0775 leaves 020 and is refused. Reading
  // the folder is allowed, since the file's own mode protects the key.
  if ((st.st_mode & 022) != 0)
    return std::unexpected(refused(file, "other users may write its folder"));
  return {};
}

Result<void> read_exactly(int fd, unsigned char* out, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::read(fd, out + done, size - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return std::unexpected(Error::from_errno("read"));
    // The size was checked before, so an early end means the file shrank in between. Without this
    // case the loop would spin forever, as read keeps returning 0.
    if (n == 0)
      return std::unexpected(Error("read: the key file ended early"));
    done += static_cast<std::size_t>(n);
  }
  return {};
}

Result<void> write_all(int fd, const unsigned char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    // write may take fewer bytes than asked, so each round continues after those already written.
    ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return std::unexpected(Error::from_errno("write"));
    done += static_cast<std::size_t>(n);
  }
  return {};
}

// ENOENT (as the error's code) when there is no key file yet.
Result<void> read_key(const fs::path& file, Key& key) {
  TRY(check_folder(file));
  // O_NOFOLLOW: a link could point us at a file that others control.
  // O_NONBLOCK: a FIFO in its place must not hang us before fstat refuses it.
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd) {
    // Saved at once, because later calls may overwrite errno.
    int code = errno;
    if (code == ELOOP)
      return std::unexpected(refused(file, "it is a symbolic link"));
    return std::unexpected(Error::from_errno(code, "open"));
  }
  struct stat st {};
  // fstat asks about the file already open, not about its name, so the checks below hold for the
  // very file that is read even if the name is replaced meanwhile.
  if (::fstat(fd.get(), &st) != 0)
    return std::unexpected(Error::from_errno("fstat"));
  if (!S_ISREG(st.st_mode))
    return std::unexpected(refused(file, "it is not a regular file"));
  if (st.st_uid != ::geteuid())
    return std::unexpected(refused(file, "it belongs to another user"));
  // Any right for group or others is refused: 0640 leaves 040. Both 0600 and 0400 pass.
  if ((st.st_mode & 077) != 0)
    return std::unexpected(
        refused(file, fmt::format("its mode {:04o} lets other users at it", st.st_mode & 07777)));
  if (st.st_size != static_cast<off_t>(k_user_key_size))
    return std::unexpected(
        refused(file, fmt::format("it holds {} bytes instead of {}", st.st_size, k_user_key_size)));
  return read_exactly(fd.get(), key.data(), key.size());
}

// Syncing a file does not make its name in the folder durable. Without this step a crash could
// lose the new key after texts were already sealed with it.
Result<void> sync_folder(const fs::path& folder) {
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd)
    return std::unexpected(Error::from_errno("open"));
  if (::fsync(fd.get()) != 0)
    return std::unexpected(Error::from_errno("fsync"));
  return {};
}

// The key is written whole into a private temporary file and then linked into
// place: link() fails when the name exists, so a key made by another process
// at the same moment is never overwritten, and nobody sees a half-written key.
Result<void> create_key(const fs::path& file) {
  TRY(create_private_dirs(file.parent_path()));
  TRY(check_folder(file));
  // In the same folder as the final file, because link() cannot cross file systems.
  std::string temp = (file.parent_path() / ".secret.key.XXXXXX").string();
  UniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (!fd)
    return std::unexpected(Error::from_errno("mkostemp"));
  Key key{};
  KeyWipe wipe{key};
  // The steps run in a lambda so that an early return still reaches the unlink below, and the
  // temporary name goes away on success and on failure alike.
  auto written = [&]() -> Result<void> {
    if (::fchmod(fd.get(), 0600) != 0)
      return std::unexpected(Error::from_errno("fchmod"));
    if (RAND_priv_bytes(key.data(), static_cast<int>(key.size())) != 1)
      return std::unexpected(Error("no random bytes for a new key"));
    TRY(write_all(fd.get(), key.data(), key.size()));
    // The bytes reach the disk before the name appears, so a crash cannot leave the final name on
    // an empty file.
    if (::fsync(fd.get()) != 0)
      return std::unexpected(Error::from_errno("fsync"));
    // EEXIST counts as success: another process was first and its key stands. The key made here is
    // then dropped, which is why load reads the file again instead of taking a key from this
    // function.
    if (::link(temp.c_str(), file.c_str()) != 0 && errno != EEXIST)
      return std::unexpected(Error::from_errno("link"));
    return {};
  }();
  ::unlink(temp.c_str());
  TRY(std::move(written));
  return sync_folder(file.parent_path());
}

// Keeps an unset variable apart from an empty one. The view points into the environment, so use it
// before the variable is changed.
std::optional<std::string_view> env_text(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr)
    return std::nullopt;
  return std::string_view(value);
}

} // namespace

std::optional<fs::path> user_key_path_from(std::optional<std::string_view> xdg_config_home,
                                           std::optional<fs::path> home) {
  // An empty or relative value is treated as unset: "/cfg" is used, "cfg" falls through to the
  // home folder.
  if (xdg_config_home && xdg_config_home->starts_with('/'))
    return fs::path(*xdg_config_home) / "tolvane" / "secret.key";
  if (!home)
    return std::nullopt;
  return *home / ".config" / "tolvane" / "secret.key";
}

std::optional<fs::path> user_key_path() {
  auto xdg = env_text("XDG_CONFIG_HOME");
  // With an absolute value the home folder is not needed and not looked up, so a key can be found
  // even where there is none.
  if (xdg && xdg->starts_with('/'))
    return user_key_path_from(xdg, std::nullopt);
  return user_key_path_from(xdg, home_dir());
}

Result<UserCipher> UserCipher::load(const fs::path& key_file, KeyUse use) {
  UserCipher cipher;
  // Reads straight into the object's own array, so no second copy is left behind; on failure the
  // destructor wipes whatever was read.
  auto read = read_key(key_file, cipher.key_);
  if (!read && read.error().code() == ENOENT && use == KeyUse::create_if_missing) {
    TRY(create_key(key_file));
    // The second read passes through the same checks and picks up the key that won if two
    // processes created one at once.
    read = read_key(key_file, cipher.key_);
  }
  TRY(std::move(read));
  return cipher;
}

// Moving an array copies its bytes, so the source must be wiped by hand or the key would stay in
// memory twice.
UserCipher::UserCipher(UserCipher&& other) noexcept : key_(other.key_) {
  OPENSSL_cleanse(other.key_.data(), other.key_.size());
}

UserCipher& UserCipher::operator=(UserCipher&& other) noexcept {
  if (this != &other) {
    key_ = other.key_;
    OPENSSL_cleanse(other.key_.data(), other.key_.size());
  }
  return *this;
}

UserCipher::~UserCipher() {
  OPENSSL_cleanse(key_.data(), key_.size());
}

Result<std::string> UserCipher::seal(std::string_view plain) const {
  // OpenSSL takes lengths as int; the limit keeps the whole sealed text within INT_MAX, which open
  // also demands.
  if (plain.size() > static_cast<std::size_t>(INT_MAX) - k_sealed_overhead)
    return std::unexpected(Error("too long to seal"));
  // One buffer holds all the parts. For 5 plain bytes it has 34: version at 0, nonce at 1 to 12,
  // body at 13 to 17, tag at 18 to 33.
  std::string out(k_sealed_overhead + plain.size(), '\0');
  auto* bytes = reinterpret_cast<unsigned char*>(out.data());
  bytes[0] = k_sealed_version;
  unsigned char* nonce = bytes + 1;
  unsigned char* body = nonce + k_sealed_nonce_size;
  unsigned char* tag = body + plain.size();
  // A fresh nonce for every call: GCM loses its protection when a nonce repeats under the same
  // key. It also makes equal texts seal differently.
  if (RAND_bytes(nonce, static_cast<int>(k_sealed_nonce_size)) != 1)
    return std::unexpected(Error("no random bytes for a nonce"));
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  int length = 0;
  int tail = 0;
  // No nonce length is set because 12 bytes is the GCM default; another k_sealed_nonce_size would
  // need a control call. The update with a null output adds the version byte as authenticated data
  // and must come before the body. The tag exists only after the final call.
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key_.data(), nonce) != 1 ||
      EVP_EncryptUpdate(ctx.get(), nullptr, &length, bytes, 1) != 1 ||
      EVP_EncryptUpdate(ctx.get(), body, &length, reinterpret_cast<const unsigned char*>(plain.data()),
                        static_cast<int>(plain.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), body + length, &tail) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(k_sealed_tag_size), tag) != 1)
    return std::unexpected(Error("the cipher failed"));
  return out;
}

Result<std::string> UserCipher::open(std::string_view sealed) const {
  // The lower bound keeps body_size from wrapping below zero: 29 bytes is the shortest sealed text
  // and gives an empty plain one.
  if (sealed.size() < k_sealed_overhead || sealed.size() > static_cast<std::size_t>(INT_MAX))
    return std::unexpected(Error("not a sealed text"));
  const auto* bytes = reinterpret_cast<const unsigned char*>(sealed.data());
  if (bytes[0] != k_sealed_version)
    return std::unexpected(
        Error(fmt::format("sealed with version {}, which this program does not know", bytes[0])));
  const unsigned char* nonce = bytes + 1;
  const unsigned char* body = nonce + k_sealed_nonce_size;
  std::size_t body_size = sealed.size() - k_sealed_overhead;
  // The tag control takes a non-const pointer; it only reads from it here.
  std::array<unsigned char, k_sealed_tag_size> tag{};
  std::copy_n(body + body_size, tag.size(), tag.begin());
  std::string out(body_size, '\0');
  auto* plain = reinterpret_cast<unsigned char*>(out.data());
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  int length = 0;
  int tail = 0;
  // The steps mirror seal, with the version byte fed in first. The tag must be set before the
  // final call, which compares it and decides whether the text is genuine.
  bool opened =
      ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key_.data(), nonce) == 1 &&
      EVP_DecryptUpdate(ctx.get(), nullptr, &length, bytes, 1) == 1 &&
      EVP_DecryptUpdate(ctx.get(), plain, &length, body, static_cast<int>(body_size)) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(tag.size()), tag.data()) == 1 &&
      EVP_DecryptFinal_ex(ctx.get(), plain + length, &tail) == 1;
  if (!opened) {
    // Decryption has already written bytes before the tag was checked, so unverified text is wiped
    // and not handed out.
    OPENSSL_cleanse(out.data(), out.size());
    return std::unexpected(Error("the sealed text does not open with this user's key"));
  }
  return out;
}

namespace {

struct KeptKey {
  std::mutex mutex;
  std::optional<UserCipher> cipher;
};

KeptKey& kept_key() {
  // NOTE: never destroyed: another thread may seal while the process ends.
  static auto* kept = new KeptKey;
  return *kept;
}

template <class Fn>
auto with_user_cipher(KeyUse use, Fn&& fn) -> decltype(fn(std::declval<const UserCipher&>())) {
  // The lock is held through loading and through fn, so threads needing the key at once load it
  // one time, and forget_user_key cannot wipe it while it is in use. fn must not call back into
  // these functions, or it would deadlock.
  auto& kept = kept_key();
  std::lock_guard lock(kept.mutex);
  // `use` matters only while no key is kept. The slot is filled after a successful load, so a
  // failure leaves it empty for the next call to try again.
  if (!kept.cipher) {
    auto path = user_key_path();
    if (!path)
      return std::unexpected(Error("no home folder to keep the key in"));
    kept.cipher.emplace(TRY(UserCipher::load(*path, use)));
  }
  return fn(*kept.cipher);
}

} // namespace

Result<std::string> seal_for_user(std::string_view plain) {
  return with_user_cipher(KeyUse::create_if_missing, [&](const UserCipher& c) { return c.seal(plain); });
}

Result<std::string> open_for_user(std::string_view sealed) {
  // A key made now could not open a text sealed earlier, so a missing key file is reported as an
  // error instead.
  return with_user_cipher(KeyUse::existing_only, [&](const UserCipher& c) { return c.open(sealed); });
}

void forget_user_key() {
  auto& kept = kept_key();
  std::lock_guard lock(kept.mutex);
  // Destroying the cipher wipes its key bytes; the key file stays.
  kept.cipher.reset();
}

} // namespace tov::platform
