#pragma once
// libarchive, called through platform::LazyLibrary. Include after
// <archive.h> and <archive_entry.h> in the files that call it; add a line
// here for each function newly called.

#include "platform/lazy_library.hpp"

#define TOV_ARCHIVE(name) TOV_LAZY_CALL(::tov::platform::archive_library(), name)

// clang-format off
#define archive_entry_filetype(...) TOV_ARCHIVE(archive_entry_filetype)(__VA_ARGS__)
#define archive_entry_hardlink(...) TOV_ARCHIVE(archive_entry_hardlink)(__VA_ARGS__)
#define archive_entry_pathname(...) TOV_ARCHIVE(archive_entry_pathname)(__VA_ARGS__)
#define archive_entry_perm(...) TOV_ARCHIVE(archive_entry_perm)(__VA_ARGS__)
#define archive_entry_size(...) TOV_ARCHIVE(archive_entry_size)(__VA_ARGS__)
#define archive_entry_size_is_set(...) TOV_ARCHIVE(archive_entry_size_is_set)(__VA_ARGS__)
#define archive_entry_sparse_count(...) TOV_ARCHIVE(archive_entry_sparse_count)(__VA_ARGS__)
#define archive_entry_symlink(...) TOV_ARCHIVE(archive_entry_symlink)(__VA_ARGS__)
#define archive_errno(...) TOV_ARCHIVE(archive_errno)(__VA_ARGS__)
#define archive_error_string(...) TOV_ARCHIVE(archive_error_string)(__VA_ARGS__)
#define archive_read_data(...) TOV_ARCHIVE(archive_read_data)(__VA_ARGS__)
#define archive_read_data_block(...) TOV_ARCHIVE(archive_read_data_block)(__VA_ARGS__)
#define archive_read_free(...) TOV_ARCHIVE(archive_read_free)(__VA_ARGS__)
#define archive_read_new(...) TOV_ARCHIVE(archive_read_new)(__VA_ARGS__)
#define archive_read_next_header(...) TOV_ARCHIVE(archive_read_next_header)(__VA_ARGS__)
#define archive_read_open_filename(...) TOV_ARCHIVE(archive_read_open_filename)(__VA_ARGS__)
#define archive_read_open_memory(...) TOV_ARCHIVE(archive_read_open_memory)(__VA_ARGS__)
#define archive_read_support_filter_all(...) TOV_ARCHIVE(archive_read_support_filter_all)(__VA_ARGS__)
#define archive_read_support_filter_gzip(...) TOV_ARCHIVE(archive_read_support_filter_gzip)(__VA_ARGS__)
#define archive_read_support_filter_xz(...) TOV_ARCHIVE(archive_read_support_filter_xz)(__VA_ARGS__)
#define archive_read_support_format_all(...) TOV_ARCHIVE(archive_read_support_format_all)(__VA_ARGS__)
#define archive_read_support_format_raw(...) TOV_ARCHIVE(archive_read_support_format_raw)(__VA_ARGS__)
#define archive_read_support_format_tar(...) TOV_ARCHIVE(archive_read_support_format_tar)(__VA_ARGS__)
#define archive_read_support_format_zip(...) TOV_ARCHIVE(archive_read_support_format_zip)(__VA_ARGS__)
// clang-format on
