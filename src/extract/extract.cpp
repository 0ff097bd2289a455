/*
 * Chooses a reader from the archive's first bytes and name, and runs it inside a new hidden folder
 * under the destination. The readers share one ExtractContext, which carries the limits, the
 * cancel flag and the file calls in, and the skipped names and bytes written out. Only when
 * reading succeeds does place_result get the folder; on every path after its creation a guard
 * removes it.
 */
#include "extract/extract.hpp"

#include <array>
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include "base/text_case.hpp"
#include "base/utf8.hpp"
#include "extract/external.hpp"
#include "extract/safe.hpp"
#include "extract/tar_reader.hpp"
#include "extract/volumes.hpp"
#include "extract/walk.hpp"
#include "extract/zip_run.hpp"

namespace tov::extract {
namespace {

namespace fs = std::filesystem;

// Long enough for the signature that lies deepest, "ustar" at offsets 257 to 261.
constexpr std::size_t k_sniff = 512;
// Together with the process id it keeps the folders of simultaneous runs apart, as in
// ".tov-extract-1234-0". It is atomic because runs may be on different threads.
std::atomic<std::uint64_t> g_run_counter{0};

bool starts(std::string_view bytes, std::string_view magic) {
  return bytes.starts_with(magic);
}

ExtractResult<std::string> first_bytes(const fs::path& archive) {
  platform::UniqueFd fd(::open(archive.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd)
    return std::unexpected(ExtractError::from_errno(errno, "open"));
  std::string bytes(k_sniff, '\0');
  std::size_t have = 0;
  // read may return less than asked, so it is repeated until the buffer is full or the file ends.
  // A short file gives a short string, not zero padding.
  while (have < k_sniff) {
    auto got = ::read(fd.get(), bytes.data() + have, k_sniff - have);
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0)
      return std::unexpected(ExtractError::from_errno(errno, "read"));
    if (got == 0)
      break;
    have += static_cast<std::size_t>(got);
  }
  bytes.resize(have);
  return bytes;
}

// Removes the run's temporary folder however the run ends.
struct TemporaryFolder {
  fs::path path;
  ~TemporaryFolder() { (void)remove_tree(path); }
};

ExtractResult<void> need_seven_zip_volumes(const fs::path& archive, std::string_view name) {
  // The set is opened only for its error and the result thrown away, so a numbered set that cannot
  // be opened is reported before the external program starts. Other names pass.
  if (auto set = volumes::volume_set(name); set && set->kind == VolumeKind::Numbered) {
    auto opened = volumes::open_split_set(archive);
    if (!opened)
      return std::unexpected(opened.error());
  }
  return {};
}

ExtractResult<void> read_members(ArchiveKind kind, const fs::path& archive, const std::string& name,
                                 const ExtractOptions& options, ExtractContext& context) {
  switch (kind) {
  case ArchiveKind::Zip: {
    std::unique_ptr<ByteSource> source;
    // Both branches end in one ByteSource, so the read_zip call is the same for a single file and
    // a numbered set.
    if (auto set = volumes::volume_set(name); set && set->kind == VolumeKind::Numbered) {
      auto split = volumes::open_split_set(archive);
      if (!split)
        return std::unexpected(split.error());
      source = std::make_unique<SplitReader>(std::move(*split));
    } else {
      auto file = FileSource::open(archive);
      if (!file)
        return std::unexpected(ExtractError::from_io(file.error()));
      source = std::make_unique<FileSource>(std::move(*file));
    }
    auto read = read_zip(*source, context, options.password);
    if (!read)
      return std::unexpected(read.error());
    // Any other outcome hands the whole archive to the external program, not just one member.
    if (*read == ZipOutcome::done)
      return {};
    if (!options.seven_zip)
      return std::unexpected(ExtractError::damaged("a member's compression method is not supported"));
    return external::run_seven_zip(*options.seven_zip, archive, context, options.password);
  }
  case ArchiveKind::Tar:
    return read_tar(archive, Compression::none, context);
  case ArchiveKind::TarGz:
    return read_tar(archive, Compression::gzip, context);
  case ArchiveKind::TarXz:
    return read_tar(archive, Compression::xz, context);
  case ArchiveKind::Gz:
  case ArchiveKind::Xz: {
    auto file_name = utf8::sanitized(archive.filename().string());
    auto low = text::ascii_lower(file_name);
    std::string output = file_name + ".out";
    // The ending is tested on the lowered copy but cut from the original: "Notes.TXT.GZ" gives
    // "Notes.TXT". A bare ".gz" would leave an empty name, so it becomes ".gz.out".
    if (low.size() > 3 && (low.ends_with(".gz") || low.ends_with(".xz")))
      output = file_name.substr(0, file_name.size() - 3);
    return read_single(archive, kind == ArchiveKind::Gz ? Compression::gzip : Compression::xz, output,
                       context);
  }
  case ArchiveKind::SevenZip:
  case ArchiveKind::Rar:
    if (!options.seven_zip)
      return std::unexpected(ExtractError::of(ExtractErrorKind::NeedsSevenZip));
    if (auto complete = need_seven_zip_volumes(archive, name); !complete)
      return complete;
    return external::run_seven_zip(*options.seven_zip, archive, context, options.password);
  }
  return std::unexpected(ExtractError::of(ExtractErrorKind::NotAnArchive));
}

} // namespace

std::optional<ArchiveKind> recognise(std::string_view bytes, std::string_view name) {
  if (starts(bytes, std::string_view("PK\x03\x04", 4)) || starts(bytes, std::string_view("PK\x05\x06", 4)))
    return ArchiveKind::Zip;
  if (starts(bytes, std::string_view("7z\xBC\xAF\x27\x1C", 6)))
    return ArchiveKind::SevenZip;
  if (starts(bytes, std::string_view("Rar!\x1A\x07", 6)))
    return ArchiveKind::Rar;
  // The signature covers only the compression, so the name decides what is inside: "a.tgz" is read
  // as a tar, "a.log.gz" as a single file. Upper-case endings would not match here.
  if (starts(bytes, std::string_view("\x1F\x8B", 2)))
    return name.ends_with(".tar.gz") || name.ends_with(".tgz") ? ArchiveKind::TarGz : ArchiveKind::Gz;
  // The literal is split because "\xFD7" would be read as one longer hex escape. The explicit
  // length keeps the closing zero byte in the comparison.
  if (starts(bytes, std::string_view("\xFD"
                                     "7zXZ\x00",
                                     6)))
    return name.ends_with(".tar.xz") || name.ends_with(".txz") ? ArchiveKind::TarXz : ArchiveKind::Xz;
  // 257 + 5 = 262; the length test also keeps substr from throwing on a short file.
  if (bytes.size() >= 262 && bytes.substr(257, 5) == "ustar")
    return ArchiveKind::Tar;
  return std::nullopt;
}

ExtractResult<Extracted> extract_archive(const fs::path& archive, const ExtractOptions& options) {
  auto bytes = first_bytes(archive);
  if (!bytes)
    return std::unexpected(bytes.error());
  auto name = utf8::sanitized(archive.filename().string());
  // Settled before the destination is touched, so an unknown file creates no folder.
  auto kind = recognise(*bytes, text::ascii_lower(name));
  if (!kind)
    return std::unexpected(ExtractError::of(ExtractErrorKind::NotAnArchive));
  std::error_code ec;
  fs::create_directories(options.destination, ec);
  if (ec)
    return std::unexpected(ExtractError::from_errno(ec.value(), "mkdir"));
  auto temporary = options.destination / fmt::format(".tov-extract-{}-{}", ::getpid(), g_run_counter++);
  // symlink_status looks at the name itself, so even a dangling link counts as present. A leftover
  // can turn up here when a process id comes round again.
  if (fs::exists(fs::symlink_status(temporary, ec)))
    if (auto removed = remove_tree(temporary); !removed)
      return std::unexpected(ExtractError::from_io(removed.error()));
  // For a folder that already exists the call returns false with no error set; this is reported as
  // EEXIST, so the run does not share a folder it did not make.
  if (!fs::create_directory(temporary, ec))
    return std::unexpected(ExtractError::from_errno(ec ? ec.value() : EEXIST, "mkdir"));
  // Created only once the folder is this run's own. Being declared before context, it is destroyed
  // after it, so the context's descriptor on the folder is gone before the removal.
  TemporaryFolder guard{temporary};
  auto context = ExtractContext::open(temporary);
  if (!context)
    return std::unexpected(context.error());
  // The limits must be in place before read_members, as the checks made during the run read them
  // from the context.
  context->size_limit = options.size_limit;
  context->entry_limit = options.entry_limit;
  context->depth_limit = options.depth_limit;
  context->cancel = options.cancel;
  context->calls = options.calls;
  if (auto read = read_members(*kind, archive, name, options, *context); !read)
    return std::unexpected(read.error());
  // place_result has to finish with the temporary folder within this call, because the guard
  // deletes it on return.
  return place_result(temporary, name, options.destination, options.subfolder, options.on_file,
                      std::move(context->skipped), context->written);
}

} // namespace tov::extract
