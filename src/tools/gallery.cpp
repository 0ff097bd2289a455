/*
 * Runs gallery-dl as a child process and turns its output lines into progress. download_gallery
 * builds the arguments, spawns the child, puts it in a slot shared with the returned GalleryRun
 * and hands its stdout to a detached thread running read_output. That thread counts files until
 * the output ends, then waits for the child and sets the final state. A stop from outside empties
 * the slot, which the thread takes as its sign to leave without touching the state. Status and
 * slot have a mutex each, and read_output never holds both.
 */
#include "tools/gallery.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include <fmt/format.h>

#include "base/percent_encoding.hpp"
#include "base/thread.hpp"
#include "base/url.hpp"
#include "base/utf8.hpp"
#include "engine/download/naming.hpp"
#include "tools/client_config.hpp"
#include "tools/line_reader.hpp"

namespace tov::tools::gallery {
namespace {

using namespace std::chrono_literals;
using platform::UniqueFd;
constexpr std::size_t k_longest_read = 65536;
constexpr std::string_view k_site = "https://tolvane.org";

struct Counts {
  std::uint64_t saved = 0, already = 0;
};

} // namespace

// Saved files are known only by the leading slash, so this depends on download_gallery passing an
// absolute folder. A line starting with "# " is a file that was skipped because it exists.
LineKind classify_line(std::string_view line) {
  if (line.starts_with("# "))
    return LineKind::already_there;
  if (line.starts_with('/'))
    return LineKind::saved;
  return LineKind::other;
}

void read_output(UniqueFd out, std::shared_ptr<SharedProgress> status, std::shared_ptr<ChildSlot> child,
                 std::filesystem::path folder, std::optional<TempFile> cookie_file) {
  auto started = std::chrono::steady_clock::now();
  Counts counts;
  auto take = [&](std::string line) {
    std::string text = utf8::sanitized(line);
    // A line end left in the text would become part of the path and make the size lookup fail.
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
      text.pop_back();
    LineKind kind = classify_line(text);
    if (kind == LineKind::other)
      return;
    std::uint64_t size = 0;
    if (kind == LineKind::saved) {
      std::error_code error;
      auto found = std::filesystem::file_size(text, error);
      // A file whose size cannot be read still counts as saved, with 0 bytes.
      size = error ? 0 : found;
    }
    // The average since the start, over at least half a second: 1,000,000 bytes after 10 ms show
    // as 2,000,000 per second, not 100,000,000.
    double seconds =
        std::max(0.5, std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    std::lock_guard lock(status->mutex);
    ToolProgress& p = status->progress;
    if (kind == LineKind::already_there) {
      ++counts.already;
      p.existing_files = counts.already;
    } else {
      ++counts.saved;
      p.new_files = counts.saved;
      p.bytes_done += size;
      // Caps the memory a huge gallery takes. Past the cap the counts and bytes still grow.
      if (p.files.size() < k_most_listed_files)
        p.files.emplace_back(text);
    }
    p.speed = static_cast<double>(p.bytes_done) / seconds;
  };
  // A longer line arrives in pieces.
  read_lines(out.get(), k_longest_read, LongLine::pieces, [&](std::string_view line) {
    take(std::string(line));
    return true;
  });
  // Gives up the read end before waiting, so that a child still writing is not left blocked on a
  // full pipe that nobody reads.
  out = UniqueFd();

  std::optional<std::string> failure;
  while (true) {
    // Held only to look at the child, never while sleeping, so that a stop can get at the slot
    // between two looks.
    std::unique_lock lock(child->mutex);
    if (!child->child)
      return; // stopped from outside: the stop set the state
    auto state = child->child->try_wait();
    if (!state) {
      failure = state.error().message();
      child->child.reset();
      break;
    }
    if (*state) {
      lock.unlock();
      std::this_thread::sleep_for(50ms);
      lock.lock();
      // The lock was open during the sleep, so a stop may have emptied the slot in the meantime.
      if (!child->child)
        return;
      if (**state != 0)
        failure = proc::failure_message(*child->child).message();
      child->child.reset();
      break;
    }
    lock.unlock();
    std::this_thread::sleep_for(100ms);
  }
  {
    std::lock_guard lock(status->mutex);
    ToolProgress& p = status->progress;
    p.speed = 0;
    p.add_message(fmt::format("gallery-dl saved {} files ({} already there)", counts.saved, counts.already));
    // An error exit still ends as done if at least one file was saved or already there, with the
    // reason added as a message. Only a failure without a single file becomes ToolFailed; a clean
    // exit with no files is done.
    if (!failure) {
      p.state = ToolDone{folder};
    } else if (counts.saved + counts.already > 0) {
      p.add_message(fmt::format("Some files failed: {}", *failure));
      p.state = ToolDone{folder};
    } else {
      p.state = ToolFailed{*failure};
    }
  }
  // Kept until here because the child may read the cookies as long as it runs. The early returns
  // release it too, when the parameter is destroyed.
  cookie_file.reset();
}

std::expected<GalleryRun, proc::RunError>
download_gallery(const Installed& gallery_dl, std::string_view address, const std::filesystem::path& folder,
                 const GalleryOptions& options, const BrowserContext& context) {
  std::error_code absolute_error;
  // gallery-dl names saved files by the folder it was given: absolute, so
  // that its lines can be told from its other output.
  std::filesystem::path target = std::filesystem::absolute(folder, absolute_error);
  if (absolute_error)
    target = folder;
  std::vector<std::string> args{"--directory", target.string(), "--sleep", "1"};
  // A limit of 50 becomes "--range 1-50". Unset and 0 both leave the option out.
  if (options.limit && *options.limit != 0)
    args.insert(args.end(), {"--range", fmt::format("1-{}", *options.limit)});
  if (options.rate && *options.rate != 0)
    args.insert(args.end(), {"--limit-rate", std::to_string(*options.rate)});
  auto cookies = proc::write_cookie_file(context, address, "gallery-dl");
  if (!cookies)
    return std::unexpected(cookies.error());
  // Sorts the cookie arguments: the user agent is taken out to be added again below in the form
  // this version accepts, the referer is dropped with its value, and the rest passes through.
  // Skipping the value with ++i keeps it from being taken for an argument.
  std::vector<std::string> kept;
  std::optional<std::string> agent;
  for (std::size_t i = 0; i < cookies->args.size(); ++i) {
    const std::string& arg = cookies->args[i];
    bool has_next = i + 1 < cookies->args.size();
    if (arg == "--user-agent" && has_next) {
      agent = cookies->args[++i];
    } else if (arg == "--referer" && has_next) {
      ++i;
    } else {
      kept.push_back(arg);
    }
  }
  // The agent that came with the cookies wins over the program's own.
  std::string user_agent = agent.value_or(fmt::format("{} (+{}) gallery-dl", k_own_user_agent, k_site));
  if (proc::supports_no_input(gallery_dl.version).user_agent_option)
    kept.insert(kept.end(), {"--user-agent", user_agent});
  else
    kept.insert(kept.end(), {"-o", fmt::format("user-agent={}", user_agent)});
  args.insert(args.end(), kept.begin(), kept.end());
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error)
    return std::unexpected(proc::RunError::start("gallery-dl", error.message()));
  auto command = proc::command(gallery_dl, args, address);
  if (!command)
    return std::unexpected(command.error());
  auto child = proc::spawn(*command, "gallery-dl");
  if (!child)
    return std::unexpected(child.error());
  auto status = std::make_shared<SharedProgress>();
  auto slot = std::make_shared<ChildSlot>();
  // Stdout must be taken before the child moves into the slot, and the slot must be filled before
  // the thread starts, as read_output treats an empty slot as a stop.
  UniqueFd out = child->take_stdout();
  slot->child = std::move(*child);
  // The reader is a worker: unnamed, with the workers' stack.
  auto reader = tov::start_thread(
      {}, [out = std::move(out), status, slot, folder, file = std::move(cookies->file)]() mutable {
        read_output(std::move(out), status, slot, folder, std::move(file));
      });
  if (!reader) {
    return std::unexpected(proc::RunError::start("gallery-dl", reader.error().message()));
  }
  // The thread outlives this call, so it owns copies or shared pointers of everything it uses.
  reader->detach();
  return GalleryRun(std::move(status), std::move(slot));
}

std::expected<Probe, proc::RunError> probe_address(const Installed& gallery_dl, std::string_view address) {
  auto command = proc::command(gallery_dl, {"--extractor-info"}, address);
  if (!command)
    return std::unexpected(command.error());
  auto ran = proc::run_capture(*command, "gallery-dl", 30);
  if (ran)
    return Probe::can_read;
  // Only these two messages of gallery-dl mean that it cannot read the address. Other failures,
  // such as a timeout, say nothing about the address and are returned as errors.
  if (ran.error().kind == proc::RunError::Kind::Failed &&
      (ran.error().detail.find("Unsupported URL") != std::string::npos ||
       ran.error().detail.find("No suitable extractor found") != std::string::npos))
    return Probe::cannot_read;
  return std::unexpected(ran.error());
}

std::string default_folder_name(std::string_view address) {
  auto url = url::Url::parse(address);
  std::string host = url && url->host_str() ? std::string(*url->host_str()) : "gallery";
  while (host.starts_with("www."))
    host.erase(0, 4);
  std::optional<std::string> name;
  if (url && !url->has_opaque_path())
    if (auto segments = url->path_segments())
      for (auto it = segments->rbegin(); it != segments->rend(); ++it)
        if (!it->empty()) {
          std::string decoded = utf8::sanitized(url::percent_decode(*it));
          std::replace(decoded.begin(), decoded.end(), '_', ' ');
          name = decoded;
          break;
        }
  // Comes last, because decoding can bring in characters such as "/" from "%2F".
  return naming::safe_file_name(name ? fmt::format("{} - {}", host, *name) : host);
}

} // namespace tov::tools::gallery
