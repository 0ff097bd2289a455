/*
 * Installs the helper programs into a tools folder from their published releases and gives back
 * the installed version and path. Each path first accepts a copy already in effect, then takes a
 * per-helper file lock, reads the release feed, and stops early when the recorded copy is at least
 * as new. Otherwise it takes the expected SHA-256 from the release's checksum list, downloads the
 * asset against it and installs it. When the list does not itself name the release, the downloaded
 * program is run for its version before it can count as installed. Single-file helpers and the
 * ffmpeg archive differ in how the list is checked and how files reach the version folder.
 */
#include "tools/install.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <archive.h>
#include <archive_entry.h>

#include "platform/lazy_archive.hpp"
#include <fmt/format.h>

#include "base/ascii.hpp"
#include "base/co_try.hpp"
#include "base/utf8.hpp"
#include "base/wait.hpp"
#include "platform/small_file.hpp"
#include "tools/archive_entry.hpp"
#include "tools/own_program.hpp"
#include "tools/release_sources.hpp"

namespace tov::tools {
namespace fs = std::filesystem;

namespace {

// Pause between two tries for the lock; a waiting install notices the release about this long
// after it happens at the latest.
constexpr auto k_lock_poll = std::chrono::milliseconds(150);
// How long a downloaded program may take to tell its version.
constexpr auto k_version_limit = std::chrono::seconds(20);
// The largest program file read back whole for its second check.
constexpr std::uint64_t k_program_limit = std::uint64_t{1} << 30;

// Held while one install of a helper runs; the lock file stays.
class HelperLock {
public:
  // Takes ownership of an open descriptor; from here on the destructor closes it.
  explicit HelperLock(int fd) : fd_(fd) {}
  // Leaves -1 behind, so that the moved-from object closes nothing and the lock is dropped once,
  // by the last holder.
  HelperLock(HelperLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  HelperLock& operator=(HelperLock&&) = delete;
  ~HelperLock() {
    if (fd_ >= 0)
      ::close(fd_); // releases the lock
  }

private:
  // The open lock file, or -1 after a move.
  int fd_;
};

// Waits without a time limit and without a way to cancel until the helper's lock is free. The
// caller keeps the returned object in a local variable, so the lock lasts until its coroutine
// ends, on error returns too.
Task<std::expected<HelperLock, InstallError>> lock_helper(fs::path folder) {
  std::error_code ec;
  // The lock file lives in the helper's own folder, so the folder must exist first; an existing
  // one is no error.
  fs::create_directories(folder, ec);
  if (ec)
    co_return std::unexpected(InstallError::io(ec.message()));
  const fs::path file = folder / ".install.lock";
  // O_CLOEXEC matters because programs are run while the lock is held: a child that inherited the
  // descriptor would keep the flock alive after this process closed it. O_NOFOLLOW makes the open
  // fail when the lock file's name is a symbolic link.
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0)
    co_return std::unexpected(io_error("open"));
  // Wrapped before the lock is won, so that a failing flock below still closes the descriptor.
  HelperLock lock(fd);
  // flock belongs to the open file, so a second install in this process
  // waits as one in another process does.
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // EWOULDBLOCK means another holder and EINTR a signal; both lead to another try. LOCK_NB with
    // the awaited sleep keeps the thread free for other work while waiting.
    if (errno != EWOULDBLOCK && errno != EINTR)
      co_return std::unexpected(io_error("flock"));
    (void)co_await sleep(k_lock_poll, CancelToken{});
  }
  co_return std::move(lock);
}

std::string version_of(Helper helper, std::string_view tag) {
  if (helper == Helper::gallery_dl)
    while (tag.starts_with('v'))
      tag.remove_prefix(1);
  return std::string(tag);
}

// The copy that makes an install unnecessary. A gallery-dl that is too old counts as none, so the
// install goes on and can replace it.
std::optional<Installed> own_program(const fs::path& tools, Helper helper) {
  auto own = installed_entry(tools, helper);
  if (own && helper == Helper::gallery_dl && gallery::is_too_old(own->version))
    return std::nullopt;
  return own;
}

// A version older than the managed copy in place is never installed over it.
// (version_older(a, b) holds when a is the newer one.)
std::expected<void, InstallError> refuse_downgrade(Helper helper, std::string_view version,
                                                   const std::optional<Installed>& installed) {
  if (installed && version_older(installed->version, version))
    return std::unexpected(
        InstallError::downgrade(std::string(folder_name(helper)), std::string(version), installed->version));
  return {};
}

// The version a downloaded program (already checked against the signed
// list's hash) tells, asked within the time limit; none when it tells none.
Task<std::optional<std::string>> reported_version(fs::path program, Helper helper) {
  // The lambda holds its own copies of the path and the helper, since it runs apart from this
  // coroutine's thread.
  auto ask = [program, helper]() -> std::optional<std::string> {
    auto answer = ask_version(program, helper, k_version_limit);
    return answer ? version_from_answer(helper, *answer) : std::nullopt;
  };
  // Starting a program and waiting up to the limit would stall the runtime's thread, hence
  // run_blocking. A program that fails to answer and an answer without a version both come back as
  // none.
  co_return co_await run_blocking(std::move(ask));
}

// yt-dlp's and gallery-dl's lists name only hashes and files, never the
// release. A list replayed from an older release would then pass, so the
// program itself must tell the release's version: an older one than the
// copy in place is a downgrade, any other one is refused as not the release.
std::expected<void, InstallError> check_reported(Helper helper, const std::optional<std::string>& reported,
                                                 std::string_view release,
                                                 const std::optional<Installed>& installed) {
  // With 2025.02.10 installed and release 2025.03.31, a program telling 2025.01.15 is a downgrade,
  // one telling 2025.03.01 is a wrong version, and 2025.03.31 passes. The downgrade test comes
  // first so that the older program gets the more telling error.
  const std::string name(folder_name(helper));
  if (!reported)
    return std::unexpected(InstallError::wrong_version(name, "", std::string(release)));
  std::string_view told = *reported;
  // Strips the same leading letters as version_of, so that both sides of the comparison have one
  // form.
  if (helper == Helper::gallery_dl)
    while (told.starts_with('v'))
      told.remove_prefix(1);
  if (installed && version_older(installed->version, told))
    return std::unexpected(InstallError::downgrade(name, std::string(told), installed->version));
  if (told != release)
    return std::unexpected(InstallError::wrong_version(name, std::string(told), std::string(release)));
  return {};
}

// yt-dlp and gallery-dl: one program file from a release with a signed list.
Task<std::expected<Installed, InstallError>> install_single_file(Helper helper, fs::path tools,
                                                                 download::EngineSettings settings,
                                                                 std::shared_ptr<DownloadProgress> progress) {
  // Looked up before locking, so the common case needs neither the lock nor the network.
  if (auto own = own_program(tools, helper))
    co_return std::move(*own);
  const ReleaseSource source = release_source(helper);
  const std::string name(folder_name(helper));
  const fs::path folder = tools / name;
  CO_TRY_ASSIGN(HelperLock lock, co_await lock_helper(folder));
  CO_TRY_ASSIGN(http::Client client, make_client(settings, source.feed));
  const std::string feed_url = source.feed;
  CO_TRY_ASSIGN(std::string feed, co_await get_bytes(client, feed_url));
  auto release = parse_release(feed);
  if (!release)
    co_return std::unexpected(InstallError::bad_release(release.error().message()));
  const std::string version = version_of(helper, release->tag_name);
  // Read under the lock: an install that waited for another one finds the record that one wrote.
  const std::optional<Installed> current = read_current_record(tools, helper);
  // Goes on only when the release is newer than the record; an equal or older release returns the
  // recorded copy before anything else is fetched.
  if (current && !version_older(version, current->version))
    co_return std::move(*current);

  CO_TRY_ASSIGN(std::string list_url, asset_url(release->assets, source.list_asset));
  CO_TRY_ASSIGN(std::string signature_url, asset_url(release->assets, source.signature_asset));
  // Binds the helper into the check, so fetch_signed_list can test the list against that helper's
  // signature rule without knowing which helper it is.
  SignatureCheck check = [helper](std::string_view bytes, std::string_view signature) {
    return verify_helper_signature(helper, bytes, signature);
  };
  CO_TRY_ASSIGN(std::string list, co_await fetch_signed_list(client, list_url, signature_url, check));
  // Decides below whether the list alone ties the program to this release or the program must be
  // run to tell its version.
  const bool list_names_tag = list_names_release(list, release->tag_name);
  const auto expected = sha256_from_list(list, source.program_asset);
  if (!expected)
    co_return std::unexpected(InstallError::missing("checksum for " + source.program_asset));
  CO_TRY_ASSIGN(std::string program_url, asset_url(release->assets, source.program_asset));

  // The name carries part of the expected hash, so downloads of different programs do not share a
  // file.
  const fs::path target = folder / download_file_name(name, *expected, ".download");
  const Sha256 digest = *expected;
  CO_TRY(co_await download_checked(settings, program_url, target, digest, progress));
  // The file is read back into memory and hashed again. The bytes that pass are the ones installed
  // at the end, so a later change to the file on disk cannot reach the installed copy.
  auto bytes = platform::read_small_file(target, k_program_limit);
  std::error_code ec;
  if (!bytes) {
    // The ec overload does not throw, so a failed removal does not replace the error being
    // returned.
    fs::remove(target, ec);
    co_return std::unexpected(InstallError::io(bytes.error().message()));
  }
  if (sha256_bytes(*bytes) != digest) {
    fs::remove(target, ec);
    co_return std::unexpected(InstallError::bad_checksum());
  }
  if (!list_names_tag) {
    // The bytes on disk are the ones just checked; only this user can write
    // the tools folder, so running them is running the signed program.
    std::optional<std::string> told;
    // The owner needs execute permission to run the download. If chmod fails, `told` stays empty
    // and check_reported refuses the program.
    if (::chmod(target.c_str(), 0700) == 0)
      told = co_await reported_version(target, helper);
    // Removed before the check, because CO_TRY may return from here and would leave the download
    // behind.
    fs::remove(target, ec);
    CO_TRY(check_reported(helper, told, version, current));
  }
  // Covers the path on which the program was not run; after the branch above the file is already
  // gone, which is no error.
  fs::remove(target, ec);
  CO_TRY(refuse_downgrade(helper, version, current));
  co_return install_program_file(tools, name, version, program_file_name(helper), *bytes, program_url);
}

// Accepts digits with at most one leading plus, within 32 bits: "7" and "+7" pass, while "", "+",
// "7a", "-1" and 4294967296 fail.
bool numeric_piece(std::string_view piece) {
  if (piece.starts_with('+'))
    piece.remove_prefix(1);
  std::uint32_t value = 0;
  const auto [ptr, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
  return !piece.empty() && ec == std::errc{} && ptr == piece.data() + piece.size();
}

// Splits at dots and wants a number in each place: "7.1.2" gives {7, 1, 2}, while "", "7." and
// "7..1" give none because a piece is empty.
std::optional<std::vector<std::uint32_t>> dotted_numbers(std::string_view text) {
  std::vector<std::uint32_t> out;
  for (std::size_t start = 0;;) {
    // Without a further dot, find gives npos; the min turns that into the text's end, which is
    // also what ends the loop.
    const std::size_t end = std::min(text.find('.', start), text.size());
    std::string_view piece = text.substr(start, end - start);
    if (!numeric_piece(piece))
      return std::nullopt;
    if (piece.starts_with('+'))
      piece.remove_prefix(1);
    std::uint32_t value = 0;
    std::from_chars(piece.data(), piece.data() + piece.size(), value);
    out.push_back(value);
    if (end == text.size())
      return out;
    start = end + 1;
  }
}

// Refuses empty names, absolute ones and those with ".." as a whole component: "a/../b" fails,
// "a/..b" passes.
bool safe_relative(std::string_view name) {
  if (name.empty() || name.front() == '/')
    return false;
  for (const auto& part : fs::path(name))
    if (part == "..")
      return false;
  return true;
}

} // namespace

// Uses the first 8 bytes of the hash, so 16 hex digits, between the helper's name and the suffix.
std::string download_file_name(std::string_view helper, const Sha256& expected, std::string_view suffix) {
  return fmt::format("{}-{}{}", helper, ascii::encode_hex(std::span(expected).first(8)), suffix);
}

namespace ffmpeg {

// Reads the release branch out of a build's file name, or gives none when the name has another
// shape. The part before the marker is a version and either "latest" or a commit count and hash;
// the part after it is the branch. So "7.1.1-4-gabc12" before the marker and "7.1" after it give
// "7.1".
std::optional<std::string> build_asset_version(std::string_view name) {
  constexpr std::string_view lead = "ffmpeg-n";
  const std::string marker = release_source(Helper::ffmpeg).program_asset;
  if (name.size() < 12 || !name.starts_with(lead) || !name.ends_with(k_build_suffix))
    return std::nullopt;
  const std::string_view middle = name.substr(lead.size(), name.size() - lead.size() - k_build_suffix.size());
  const std::size_t cut = middle.find(marker);
  if (cut == std::string_view::npos)
    return std::nullopt;
  const std::string_view head = middle.substr(0, cut);
  const std::string_view branch = middle.substr(cut + marker.size());
  const std::size_t dash = head.find('-');
  if (dash == std::string_view::npos)
    return std::nullopt;
  const std::string_view version = head.substr(0, dash);
  const std::string_view rest = head.substr(dash + 1);
  if (rest != "latest") {
    // For "4-gabc12" the cut falls at index 1: "4" must be a number and "abc12" hex digits.
    const std::size_t g = rest.find("-g");
    if (g == std::string_view::npos || !numeric_piece(rest.substr(0, g)))
      return std::nullopt;
    for (char c : rest.substr(g + 2))
      if (ascii::hex_value(c) < 0)
        return std::nullopt;
  }
  if (!dotted_numbers(branch) || !dotted_numbers(version))
    return std::nullopt;
  // The version must be the branch or lie under it. The dot test keeps 7.10 out of branch 7.1, and
  // the index is in range because a version that differs from its own prefix is longer.
  if (version != branch && !(version.starts_with(branch) && version[branch.size()] == '.'))
    return std::nullopt;
  return std::string(branch);
}

// Picks the build of the highest branch, or none when no name parses.
std::optional<tools::Asset> pick_build_asset(const std::vector<tools::Asset>& assets) {
  std::optional<tools::Asset> best;
  std::vector<std::uint32_t> best_branch;
  for (const tools::Asset& asset : assets) {
    auto branch = build_asset_version(asset.name);
    if (!branch)
      continue;
    // The dereference holds because build_asset_version gives back only branches that
    // dotted_numbers accepts.
    auto numbers = *dotted_numbers(*branch);
    // Compares number by number, so {7, 10} beats {7, 9}, which a text comparison would get wrong.
    // On equal branches the later asset wins.
    if (!best || numbers >= best_branch) {
      best = asset;
      best_branch = std::move(numbers);
    }
  }
  return best;
}

// Takes the build day after the last dash: "n7.1-4-gabc12-20250331" gives "20250331". Text without
// a dash is tested whole.
std::optional<std::string> banner_day(std::string_view version) {
  const std::size_t dash = version.rfind('-');
  const std::string_view day = dash == std::string_view::npos ? version : version.substr(dash + 1);
  if (day.size() != 8 || digits_of(day, 8) != day)
    return std::nullopt;
  return std::string(day);
}

std::expected<void, InstallError> check_banner(const std::optional<std::string>& told,
                                               std::string_view branch, std::string_view day,
                                               const std::optional<Installed>& installed) {
  const std::string name(folder_name(Helper::ffmpeg));
  const std::string release = std::string(branch) + "." + std::string(day);
  const std::optional<std::string> built = told ? banner_day(*told) : std::nullopt;
  if (!built)
    return std::unexpected(InstallError::wrong_version(name, told.value_or(""), release));
  const std::string label = std::string(branch) + "." + *built;
  if (installed && version_older(installed->version, label))
    return std::unexpected(InstallError::downgrade(name, label, installed->version));
  // A build is made shortly before its release is published, at most the day before.
  const std::optional<std::string> before = day_before(day);
  // When `day` is no valid date there is no day before, and only an exact match passes.
  if (*built != day && (!before || *built != *before))
    return std::unexpected(InstallError::wrong_version(name, *told, release));
  return {};
}

// Goes through a calendar date, so month and year ends come out right: 20240301 gives 20240229,
// and 20250101 gives 20241231. Text that is not eight digits, or no real date such as 20250230,
// gives none.
std::optional<std::string> day_before(std::string_view day) {
  if (day.size() != 8 || digits_of(day, 8) != day)
    return std::nullopt;
  auto number = [&](std::size_t at, std::size_t count) {
    int value = 0;
    std::from_chars(day.data() + at, day.data() + at + count, value);
    return value;
  };
  const std::chrono::year_month_day date{std::chrono::year{number(0, 4)},
                                         std::chrono::month{static_cast<unsigned>(number(4, 2))},
                                         std::chrono::day{static_cast<unsigned>(number(6, 2))}};
  if (!date.ok())
    return std::nullopt;
  const std::chrono::year_month_day earlier{std::chrono::sys_days{date} - std::chrono::days{1}};
  return fmt::format("{:04}{:02}{:02}", static_cast<int>(earlier.year()),
                     static_cast<unsigned>(earlier.month()), static_cast<unsigned>(earlier.day()));
}

// Drops non-digits from the first `count` characters: "2025-03-31T08:00:00Z" with 10 gives
// "20250331". Callers also compare the result with the input to test that a text is all digits.
std::string digits_of(std::string_view text, std::size_t count) {
  std::string out;
  for (char c : text.substr(0, std::min(count, text.size())))
    if (c >= '0' && c <= '9')
      out += c;
  return out;
}

// Unpacks the programs of a build into the folder named by the label and gives the path of ffmpeg.
// It does not write the current record, so the caller can still refuse the result.
std::expected<fs::path, InstallError> install_from_archive(const fs::path& archive,
                                                           const fs::path& helper_folder,
                                                           std::string_view label, std::string_view address) {
  // The label becomes one folder name below the helper's folder, so separators, colons and a
  // leading dot, which covers "..", are refused before anything is created.
  if (label.empty() || label.find_first_of("/\\:") != std::string_view::npos || label.front() == '.')
    return std::unexpected(InstallError::bad_release("version " + std::string(label)));
  const fs::path folder = helper_folder / label;
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec)
    return std::unexpected(InstallError::io(ec.message()));
  if (auto marked = mark_version_folder(folder); !marked)
    return std::unexpected(marked.error());

  // The archive library is loaded on demand, so this must come before the first archive call.
  if (!platform::archive_library().available())
    return std::unexpected(InstallError::io(platform::archive_library().unavailable_text()));
  // Frees the reader on each return below; its deleter also comes from the loaded library.
  std::unique_ptr<struct archive, decltype(&archive_read_free)> reader(archive_read_new(),
                                                                       TOV_ARCHIVE(archive_read_free));
  archive_read_support_filter_all(reader.get());
  archive_read_support_format_all(reader.get());
  if (archive_read_open_filename(reader.get(), archive.c_str(), 64 * 1024) != ARCHIVE_OK) {
    // A file that is absent or may not be read is a disk error; other open failures are put down
    // to the release's contents.
    if (archive_errno(reader.get()) == ENOENT || archive_errno(reader.get()) == EACCES)
      return std::unexpected(InstallError::io(archive_error_string(reader.get())));
    return std::unexpected(InstallError::bad_release(archive_error_string(reader.get())));
  }
  for (;;) {
    struct archive_entry* entry = nullptr;
    const int next = archive_read_next_header(reader.get(), &entry);
    if (next == ARCHIVE_EOF)
      break;
    // A warning still yields a usable entry, so only worse results end the unpacking.
    if (next != ARCHIVE_OK && next != ARCHIVE_WARN)
      return std::unexpected(InstallError::bad_release(archive_error_string(reader.get())));
    const char* raw_name = archive_entry_pathname(entry);
    const std::string_view name = raw_name ? raw_name : "";
    // Links, folders and names that fail the path rule are passed over without failing the
    // install; the next header call skips their data.
    if (!safe_relative(name) || archive_entry_filetype(entry) != AE_IFREG)
      continue;
    const fs::path path(name);
    // Only files directly inside a folder named bin are kept, and their path is dropped:
    // "build/bin/ffmpeg" lands as "ffmpeg" in the version folder, "build/bin/x/y" is skipped.
    if (path.parent_path().filename() != "bin" || path.filename().empty())
      continue;
    const fs::path out = folder / path.filename();
    // Clears what an earlier unpacking into the same folder left under this name.
    fs::remove(out, ec);
    if (auto written = write_archive_entry(reader.get(), out, 0700); !written)
      return std::unexpected(written.error());
    mark_of_the_web(out, address);
  }
  const fs::path program = folder / program_file_name(Helper::ffmpeg);
  // An archive can read cleanly to its end and still hold no ffmpeg in a bin folder.
  if (!fs::is_regular_file(program, ec))
    return std::unexpected(InstallError::missing("ffmpeg in the build"));
  return program;
}

} // namespace ffmpeg

namespace {

Task<std::expected<Installed, InstallError>>
install_ffmpeg_build(fs::path tools, download::EngineSettings settings,
                     std::shared_ptr<DownloadProgress> progress) {
  if (auto own = installed_entry(tools, Helper::ffmpeg))
    co_return std::move(*own);
  const ReleaseSource source = release_source(Helper::ffmpeg);
  const fs::path folder = tools / folder_name(Helper::ffmpeg);
  CO_TRY_ASSIGN(HelperLock lock, co_await lock_helper(folder));
  CO_TRY_ASSIGN(http::Client client, make_client(settings, source.feed));
  const std::string feed_url = source.feed;
  CO_TRY_ASSIGN(std::string feed, co_await get_bytes(client, feed_url));
  auto releases = ffmpeg::parse_releases(feed);
  if (!releases)
    co_return std::unexpected(InstallError::bad_release(releases.error().message()));
  // Newest first. The timestamps are text in year-to-second order, so comparing text compares
  // time; releases with equal times keep the feed's order.
  std::stable_sort(releases->begin(), releases->end(),
                   [](const auto& a, const auto& b) { return a.published_at > b.published_at; });

  // Points into `releases`, which must stay unchanged for as long as this is used.
  const ffmpeg::Release* chosen = nullptr;
  std::optional<Asset> build;
  for (const auto& release : *releases) {
    std::vector<Asset> plain;
    for (const auto& asset : release.assets)
      plain.push_back({asset.name, asset.browser_download_url});
    auto picked = ffmpeg::pick_build_asset(plain);
    const bool has_list =
        std::any_of(plain.begin(), plain.end(), [&](const Asset& a) { return a.name == source.list_asset; });
    // A release needs both a fitting build and the checksum list; one that lacks either is passed
    // over for the next older one.
    if (picked && has_list) {
      chosen = &release;
      build = std::move(picked);
      break;
    }
  }
  if (!chosen)
    co_return std::unexpected(InstallError::missing("LGPL Linux build"));
  // The name was accepted by pick_build_asset, so it parses again here and the fallback is not
  // reached.
  const std::string branch = ffmpeg::build_asset_version(build->name).value_or("");
  const std::string day = ffmpeg::digits_of(chosen->published_at, 10);
  // Branch 7.1 published on 2025-03-31 gives "7.1.20250331", so a later build of the same branch
  // counts as newer.
  const std::string label = branch + "." + day;
  // Read under the lock, so a record written by an install that held it before is seen.
  const std::optional<Installed> current = ffmpeg::read_current_record(tools);
  if (current && !version_older(label, current->version))
    co_return std::move(*current);

  std::vector<Asset> assets;
  std::optional<std::string> feed_digest;
  for (const auto& asset : chosen->assets) {
    assets.push_back({asset.name, asset.browser_download_url});
    if (asset.name == build->name && !feed_digest)
      feed_digest = asset.digest;
  }
  // The FFmpeg builds' publisher signs nothing: the list comes over HTTPS
  // from the release itself, and the feed's own digest of the build, where
  // it gives one, must agree with it.
  CO_TRY_ASSIGN(std::string list_url, asset_url(assets, source.list_asset));
  CO_TRY_ASSIGN(std::string list_bytes, co_await get_bytes(client, list_url));
  const std::string list = utf8::sanitized(list_bytes);
  // The builds have no tag; a list that names the day the release was made
  // is bound to it, any other is bound through the build's own banner.
  const bool list_names_day = list_names_release(list, chosen->published_at.substr(0, 10));
  const auto expected = sha256_from_list(list, build->name);
  if (!expected)
    co_return std::unexpected(InstallError::missing("checksum for " + build->name));
  // A digest of another kind, or none, is passed over, and the list's hash then stands alone. Hex
  // case is evened out before comparing.
  if (feed_digest && feed_digest->starts_with("sha256:")) {
    std::string stated = feed_digest->substr(7);
    for (char& c : stated)
      c = ascii::lower(c);
    if (ascii::encode_hex(*expected) != stated)
      co_return std::unexpected(InstallError::bad_checksum());
  }

  const fs::path target = folder / download_file_name("ffmpeg", *expected, ffmpeg::k_build_suffix);
  const Sha256 digest = *expected;
  const std::string build_url = build->browser_download_url;
  CO_TRY(co_await download_checked(settings, build_url, target, digest, progress));
  std::error_code ec;
  // Asked before unpacking, which creates the folder; afterwards its origin could no longer be
  // told.
  const bool folder_was_there = fs::exists(folder / label, ec);
  auto program = ffmpeg::install_from_archive(target, folder, label, build_url);
  // The archive goes whether or not unpacking succeeded.
  fs::remove(target, ec);
  if (!program)
    co_return std::unexpected(program.error());
  // Starts out as success, so a list that names the day skips the banner check. The build must be
  // unpacked first, since the check runs it.
  std::expected<void, InstallError> bound;
  if (!list_names_day) {
    const std::optional<std::string> told = co_await reported_version(*program, Helper::ffmpeg);
    bound = ffmpeg::check_banner(told, branch, day, current);
  }
  if (bound)
    bound = refuse_downgrade(Helper::ffmpeg, label, current);
  if (!bound) {
    // The version folder this install made goes; the copy in place stays.
    if (!folder_was_there)
      fs::remove_all(folder / label, ec);
    co_return std::unexpected(bound.error());
  }
  // The record is written last, so a failure in any step above leaves the earlier record as it
  // was.
  co_return write_current_record(folder, Installed{label, *program});
}

} // namespace

// Not a coroutine itself: it passes its arguments on by move and returns the inner task, which
// owns them. The two functions below work the same way.
Task<std::expected<Installed, InstallError>> install_ytdlp(fs::path tools, download::EngineSettings settings,
                                                           std::shared_ptr<DownloadProgress> progress) {
  return install_single_file(Helper::ytdlp, std::move(tools), std::move(settings), std::move(progress));
}
Task<std::expected<Installed, InstallError>> install_gallery_dl(fs::path tools,
                                                                download::EngineSettings settings,
                                                                std::shared_ptr<DownloadProgress> progress) {
  return install_single_file(Helper::gallery_dl, std::move(tools), std::move(settings), std::move(progress));
}
Task<std::expected<Installed, InstallError>> install_ffmpeg(fs::path tools, download::EngineSettings settings,
                                                            std::shared_ptr<DownloadProgress> progress) {
  return install_ffmpeg_build(std::move(tools), std::move(settings), std::move(progress));
}
// ffmpeg takes its own path because it comes as an archive from a feed of several releases; the
// other helpers are single program files.
Task<std::expected<Installed, InstallError>> install_helper(Helper helper, fs::path tools,
                                                            download::EngineSettings settings,
                                                            std::shared_ptr<DownloadProgress> progress) {
  if (helper == Helper::ffmpeg)
    return install_ffmpeg(std::move(tools), std::move(settings), std::move(progress));
  return install_single_file(helper, std::move(tools), std::move(settings), std::move(progress));
}

} // namespace tov::tools
