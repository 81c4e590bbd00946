// The libraries -z opens containers with, libarchive, The Sleuth Kit, zlib
// and liblzma, as a table of the functions wpcheck calls.
#pragma once

#include <archive.h>
#include <archive_entry.h>
#include <tsk/libtsk.h>
#include <lzma.h>
#include <zlib.h>

#include <string>

namespace wpcheck {

// libarchive and The Sleuth Kit bring some fifty libraries with them:
// loaded at every start, they would make each run of wpcheck start four
// times slower and hold twice the memory. They are loaded when -z asks for
// them, and called through this table.
#define WP_ARCHIVE_CALLS(X) \
    X(archive_entry_filetype) X(archive_entry_hardlink) X(archive_entry_hardlink_utf8) X(archive_entry_mtime) \
    X(archive_entry_mtime_is_set) X(archive_entry_nlink) X(archive_entry_pathname) X(archive_entry_pathname_utf8) \
    X(archive_entry_size) X(archive_entry_size_is_set) X(archive_entry_symlink) X(archive_entry_symlink_utf8) \
    X(archive_error_string) X(archive_filter_code) X(archive_filter_count) X(archive_format) X(archive_read_data) \
    X(archive_read_free) X(archive_read_new) X(archive_read_next_header) X(archive_read_open1) \
    X(archive_read_set_callback_data) X(archive_read_set_read_callback) X(archive_read_set_seek_callback) \
    X(archive_read_set_skip_callback) X(archive_read_support_filter_all) X(archive_read_support_format_7zip) \
    X(archive_read_support_format_cab) X(archive_read_support_format_cpio) X(archive_read_support_format_gnutar) \
    X(archive_read_support_format_iso9660) X(archive_read_support_format_rar) X(archive_read_support_format_rar5) \
    X(archive_read_support_format_raw) X(archive_read_support_format_tar) X(archive_read_support_format_zip)
#define WP_TSK_CALLS(X) \
    X(tsk_error_get) X(tsk_error_reset) X(tsk_fs_block_walk) X(tsk_fs_close) X(tsk_fs_dir_close) X(tsk_fs_dir_get) X(tsk_fs_dir_getsize) \
    X(tsk_fs_dir_open_meta) X(tsk_fs_file_close) \
    X(tsk_fs_file_open_meta) X(tsk_fs_file_read) X(tsk_fs_file_walk) X(tsk_fs_open_img) X(tsk_fs_open_vol) X(tsk_img_close) \
    X(tsk_img_open_external) X(tsk_vs_close) X(tsk_vs_open) X(tsk_vs_part_get)
#define WP_ZLIB_CALLS(X) X(inflate) X(inflateEnd) X(inflateInit2_) X(inflateReset)
#define WP_LZMA_CALLS(X) X(lzma_code) X(lzma_end) X(lzma_raw_decoder) X(lzma_stream_decoder)

struct Libraries {
#define WP_POINTER(name) decltype(&::name) name = nullptr;
    WP_ARCHIVE_CALLS(WP_POINTER)
    WP_TSK_CALLS(WP_POINTER)
    WP_ZLIB_CALLS(WP_POINTER)
    WP_LZMA_CALLS(WP_POINTER)
#undef WP_POINTER
};

// Filled a group at a time, each once, when a container first needs it:
// libarchive, zlib and liblzma for archives and compressed files, The
// Sleuth Kit for disk images. False with error set where they cannot be.
extern Libraries Lib;
bool LoadArchiveLibraries(std::string& error);
bool LoadImageLibrary(std::string& error);

}  // namespace wpcheck
