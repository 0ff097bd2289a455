#include "app/store/load.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "base/log.hpp"
#include "base/url.hpp"
#include "engine/download/naming.hpp"
#include "engine/download/state.hpp"
#include "ipc/browsers.hpp"

namespace tov::store {
namespace {

namespace fs = std::filesystem;

auto logger() {
  return log::logger("tolvane::store");
}

// The whole file, or the errno that stopped the read.
std::expected<std::string, int> read_whole(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return std::unexpected(errno);
  std::string out;
  char buffer[65536];
  while (true) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      int e = errno;
      ::close(fd);
      return std::unexpected(e); // a folder named downloads.json lands here (EISDIR)
    }
    if (n == 0)
      break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

bool present(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

void move_legacy_sidecars(const model::Item& item) {
  const fs::path legacy_state = fs::path(item.dest) += ".pellmark.json";
  const fs::path legacy_data = fs::path(item.dest) += ".pellmark.part";
  const fs::path state_file = state::state_path(item.dest);
  const fs::path part_file = naming::part_path(item.dest);
  if (!present(legacy_state) || present(state_file) || present(part_file))
    return;
  std::error_code ec;
  if (present(legacy_data)) {
    fs::rename(legacy_data, part_file, ec);
    if (ec)
      return; // the state file must not claim data that did not move
  }
  fs::rename(legacy_state, state_file, ec);
}

void progress_from_state(model::Item& item) {
  auto state = state::read_resume_state(state::state_path(item.dest));
  if (!state)
    return;
  auto address = url::Url::parse(item.url);
  if (!address || !state::same_address(*address, state->url))
    return;
  std::uint64_t done = 0;
  for (const auto& segment : state->segments)
    done += segment.cursor >= segment.start ? segment.cursor - segment.start : 0;
  item.downloaded = done;
  item.size = state->size;
}

} // namespace

std::optional<ListFile> load_backup_list(const fs::path& list_path) {
  for (unsigned n : {0u, 1u, 2u}) {
    auto bytes = read_whole(backup_path(list_path, n));
    if (!bytes)
      continue;
    if (auto list = parse_list_file(*bytes)) {
      logger()->warn("using the backup {}", backup_path(list_path, n).filename().string());
      return list;
    }
  }
  return std::nullopt;
}

DownloadList repair_list(ListFile file) {
  for (auto& item : file.items) {
    if (item.status == model::DownloadStatus::complete)
      continue;
    if (item.status == model::DownloadStatus::downloading)
      item.status = model::DownloadStatus::stopped;
    if (item.video)
      continue;
    move_legacy_sidecars(item);
    progress_from_state(item);
  }
  if (file.version < 2)
    for (auto& queue : file.queues)
      if (queue.files_at_once == 1)
        queue.files_at_once = 4;
  for (std::string_view name : settings::k_known_browsers) {
    auto& browsers = file.settings.browsers;
    if (std::none_of(browsers.begin(), browsers.end(), [&](const auto& entry) { return entry.name == name; }))
      browsers.push_back({std::string(name), true});
  }
  file.settings.auto_types = tov::browsers::current_types(file.settings.auto_types);
  DownloadList out;
  out.items = std::move(file.items);
  out.settings = std::move(file.settings);
  out.queues = std::move(file.queues);
  out.columns = std::move(file.columns);
  out.workspace_columns = std::move(file.workspace_columns);
  out.next_id = file.next_id == 0 ? 1 : file.next_id;
  model::ensure_builtin_queues(out.queues);
  return out;
}

DownloadList load_list_file(const std::optional<fs::path>& list_path, std::int64_t unix_now) {
  auto fresh = [] {
    DownloadList list;
    list.settings = settings::defaults();
    model::ensure_builtin_queues(list.queues);
    return list;
  };
  if (!list_path)
    return fresh();
  std::optional<ListFile> file;
  auto bytes = read_whole(*list_path);
  if (!bytes) {
    if (bytes.error() != ENOENT) {
      logger()->warn("the download list cannot be read ({}); it is left as it is",
                     std::generic_category().message(bytes.error()));
      mark_unreadable(*list_path);
    }
  } else if (auto read = read_list_file(*bytes)) {
    file = std::move(*read);
  } else {
    const fs::path aside = corrupt_path(*list_path, unix_now);
    logger()->warn("the download list does not read ({}); set aside as {}", read.error().message(),
                   aside.filename().string());
    std::error_code ec;
    fs::rename(*list_path, aside, ec);
  }
  if (!file)
    file = load_backup_list(*list_path);
  if (!file)
    return fresh();
  return repair_list(std::move(*file));
}

DownloadList load_list_file() {
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  return load_list_file(list_file_path(), seconds.count());
}

} // namespace tov::store
