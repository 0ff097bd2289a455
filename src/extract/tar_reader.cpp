/*
 * Streams tar archives and single compressed files out of libarchive into the member writers. Both
 * read_tar and read_single get a handle from open, step to a header and wrap the handle in
 * EntryData, from which safe::write_file pulls the data. The handle has one current position, so a
 * member's data must be read before the next header is asked for. Failures are sorted by errno
 * into file system errors and damaged archives.
 */
#include "extract/tar_reader.hpp"

#include <cerrno>
#include <memory>

#include <archive.h>
#include <archive_entry.h>

#include "platform/lazy_archive.hpp"

#include "base/utf8.hpp"

namespace tov::extract {
namespace {

constexpr std::size_t k_read_block = 8192;

struct ArchiveFree {
  void operator()(archive* a) const { archive_read_free(a); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveFree>;

std::string error_text(archive* a) {
  // libarchive may have no message and return null, from which a std::string must not be built.
  // The text is copied, so it outlives the handle.
  const char* text = archive_error_string(a);
  return text ? text : "the archive could not be read";
}

ExtractError header_error(archive* a) {
  int code = archive_errno(a);
  if (code == ENOENT || code == EACCES || code == EPERM)
    return ExtractError::from_errno(code, "open");
  return ExtractError::damaged(error_text(a));
}

// Borrows the handle, which must outlive it, and reads whichever member the handle currently
// stands on.
class EntryData : public MemberStream {
public:
  explicit EntryData(archive* a) : archive_(a) {}
  std::expected<std::size_t, ReadFault> read(std::span<char> buffer) override {
    for (;;) {
      auto got = archive_read_data(archive_, buffer.data(), buffer.size());
      if (got >= 0)
        return static_cast<std::size_t>(got);
      if (got == ARCHIVE_RETRY)
        continue;
      int code = archive_errno(archive_);
      // These codes point at the file system; any other failure is reported as damaged data with
      // libarchive's message.
      if (code == EIO || code == EACCES || code == ENOENT || code == EPERM)
        return std::unexpected(ReadFault{false, {}, Error::from_errno(code, "read")});
      return std::unexpected(ReadFault{true, error_text(archive_), {}});
    }
  }

private:
  archive* archive_;
};

ExtractResult<ArchivePtr> open(const std::filesystem::path& path, Compression compression, bool raw) {
  // Must come before the first libarchive call, since the library may be unavailable at run time.
  if (!platform::archive_library().available())
    return std::unexpected(ExtractError::from_io(Error(platform::archive_library().unavailable_text())));
  ArchivePtr a(archive_read_new());
  if (!a)
    return std::unexpected(ExtractError::from_errno(ENOMEM, "archive"));
  if (compression == Compression::gzip)
    archive_read_support_filter_gzip(a.get());
  else if (compression == Compression::xz)
    archive_read_support_filter_xz(a.get());
  // The raw format presents the whole decompressed stream as one entry, which is what read_single
  // needs. Only the filter asked for is enabled, so other compressions are not recognised.
  if (raw)
    archive_read_support_format_raw(a.get());
  else
    archive_read_support_format_tar(a.get());
  if (archive_read_open_filename(a.get(), path.c_str(), k_read_block) != ARCHIVE_OK)
    return std::unexpected(header_error(a.get()));
  return a;
}

} // namespace

ExtractResult<void> read_tar(const std::filesystem::path& path, Compression compression,
                             ExtractContext& context) {
  auto opened = open(path, compression, false);
  if (!opened)
    return std::unexpected(opened.error());
  archive* a = opened->get();
  for (;;) {
    archive_entry* entry = nullptr;
    int status = archive_read_next_header(a, &entry);
    if (status == ARCHIVE_EOF)
      return {};
    if (status == ARCHIVE_RETRY)
      continue;
    // Warnings pass, because ARCHIVE_WARN is above ARCHIVE_FAILED and ARCHIVE_FATAL; the entry is
    // still usable then.
    if (status < ARCHIVE_WARN)
      return std::unexpected(header_error(a));
    const char* raw = archive_entry_pathname(entry);
    std::string_view name = raw ? raw : "";
    // A name that is not UTF-8 ends the whole run, unlike the names that member_path refuses,
    // which are only skipped.
    if (!utf8::is_valid(name))
      return std::unexpected(ExtractError::damaged("a member's name is not UTF-8"));
    EntryData data(a);
    auto type = archive_entry_filetype(entry);
    // Checked apart from the type, because a hard link entry can carry the type of a regular file.
    bool link = archive_entry_hardlink(entry) != nullptr || archive_entry_symlink(entry) != nullptr;
    ExtractResult<void> wrote;
    if (!link && type == AE_IFDIR) {
      wrote = safe::write_dir(context, name);
    } else if (!link && type == AE_IFREG && archive_entry_sparse_count(entry) == 0) {
      // Left empty when the header gives no usable size; the member is then bounded only by the
      // run's size limit.
      std::optional<std::uint64_t> declared;
      if (archive_entry_size_is_set(entry) && archive_entry_size(entry) >= 0)
        declared = static_cast<std::uint64_t>(archive_entry_size(entry));
      wrote = safe::write_file(context, name, declared, data);
    } else {
      // Counted like any member, so a flood of links still meets the limit.
      if (++context.entries > context.entry_limit)
        return std::unexpected(ExtractError::of(ExtractErrorKind::TooManyEntries));
      // The data is left unread here; the next header call moves past it.
      context.skip(name, k_link_or_device);
    }
    if (!wrote)
      return wrote;
  }
}

ExtractResult<void> read_single(const std::filesystem::path& path, Compression compression,
                                const std::string& output_name, ExtractContext& context) {
  auto opened = open(path, compression, true);
  if (!opened)
    return std::unexpected(opened.error());
  archive_entry* entry = nullptr;
  // Stricter than read_tar: even a warning fails, as there is no further member to go on to.
  if (archive_read_next_header(opened->get(), &entry) != ARCHIVE_OK)
    return std::unexpected(header_error(opened->get()));
  EntryData data(opened->get());
  // `output_name` passes the same checks as a member name, so a refused one is recorded as skipped
  // and the call still succeeds. No declared size is known for the raw stream.
  return safe::write_file(context, output_name, std::nullopt, data);
}

} // namespace tov::extract
