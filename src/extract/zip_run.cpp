/*
 * Takes a zip archive from its member list to files on disk, in two passes. The first goes over
 * the whole list before anything is written: it reads the local headers, compares the ranges and
 * sums the sizes. The second handles members in archive order and stops at the first failure, by
 * which time earlier members have already gone through the writers.
 */
#include "extract/zip_run.hpp"

#include <algorithm>

#include "extract/zip_reader.hpp"

namespace tov::extract {
namespace {

ExtractResult<void> check_layout(ZipReader& reader, const ExtractContext& context) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
  std::uint64_t declared = 0;
  for (const auto& member : reader.members()) {
    auto start = reader.data_start(member);
    if (!start)
      return std::unexpected(start.error());
    // A sum that would overflow is capped at the maximum, so a huge packed size still shows as an
    // overlap with whatever follows it.
    auto end = member.packed > UINT64_MAX - *start ? UINT64_MAX : *start + member.packed;
    // The range starts at the local header, not at the data, so headers may not be shared either.
    ranges.emplace_back(member.local_offset, end);
    declared = member.size > UINT64_MAX - declared ? UINT64_MAX : declared + member.size;
  }
  std::ranges::sort(ranges);
  // Sorted by start, so any overlap shows up between neighbours. Ranges that only touch pass: 0-50
  // and 50-90 are fine, 0-50 and 40-90 are not.
  for (std::size_t i = 1; i < ranges.size(); ++i)
    if (ranges[i].first < ranges[i - 1].second)
      return std::unexpected(ExtractError::damaged("entries overlap"));
  // What the members say they hold already passes the limit: refuse before
  // writing rather than after 20 GiB.
  if (declared > context.size_limit)
    return std::unexpected(ExtractError::too_big(declared, context.size_limit));
  return {};
}

} // namespace

ExtractResult<ZipOutcome> read_zip(ByteSource& source, ExtractContext& context,
                                   const std::optional<std::string>& password) {
  auto reader = ZipReader::open(source, context.entry_limit);
  if (!reader)
    return std::unexpected(reader.error());
  if (auto checked = check_layout(*reader, context); !checked)
    return std::unexpected(checked.error());
  // Must stay ahead of the writing loop, since the caller relies on nothing having been written
  // when it gets other_method.
  if (std::ranges::any_of(reader->members(), [](const ZipMember& m) { return !m.supported(); }))
    return ZipOutcome::other_method;
  for (const auto& member : reader->members()) {
    if (member.is_symlink()) {
      // Counted before comparing, so exactly entry_limit entries are allowed. The link itself is
      // skipped, not written.
      if (++context.entries > context.entry_limit)
        return std::unexpected(ExtractError::of(ExtractErrorKind::TooManyEntries));
      context.skip(member.name, k_link);
      continue;
    }
    if (member.name.ends_with('/') || member.name.ends_with('\\')) {
      if (auto wrote = safe::write_dir(context, member.name); !wrote)
        return std::unexpected(wrote.error());
      continue;
    }
    auto data = reader->open_member(member, password);
    if (!data)
      return std::unexpected(data.error());
    auto wrote = safe::write_file(context, member.name, member.size, **data);
    if (!wrote) {
      // The password checks at opening are short: a wrong ZipCrypto password passes its single
      // byte about once in 256 tries. The garbage then fails to inflate or to match the CRC, so
      // damage in an encrypted member is reported as a wrong password.
      if (wrote.error().kind == ExtractErrorKind::Damaged && member.encrypted())
        return std::unexpected(ExtractError::of(ExtractErrorKind::WrongPassword));
      return std::unexpected(wrote.error());
    }
  }
  return ZipOutcome::done;
}

} // namespace tov::extract
