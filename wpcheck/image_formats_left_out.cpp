// The Sleuth Kit's readers of AFF, EWF, VHD and VMDK images name these
// functions of afflib, libewf, libvhdi and libvmdk. wpcheck never reaches
// those readers: it hands TSK each image through tsk_img_open_external, as
// bytes it reads itself. Linked with the real libraries, the images module
// would load afflib, whose libcurl brings thirty libraries more, and cost
// every run that opens a disk image five milliseconds before its first
// byte. Here each one fails as its library's would: a null handle, or -1.

#define WP_FAILS(name) \
    long name() { return -1; }

extern "C" {

void* af_open() { return nullptr; }
WP_FAILS(af_cannot_decrypt)
WP_FAILS(af_close)
WP_FAILS(af_eof)
WP_FAILS(af_get_imagesize)
WP_FAILS(af_get_seg)
WP_FAILS(af_identify_file_type)
WP_FAILS(af_read)
WP_FAILS(af_seek)

WP_FAILS(libewf_check_file_signature)
WP_FAILS(libewf_error_backtrace_sprint)
WP_FAILS(libewf_error_free)
WP_FAILS(libewf_glob)
WP_FAILS(libewf_glob_free)
WP_FAILS(libewf_handle_close)
WP_FAILS(libewf_handle_free)
WP_FAILS(libewf_handle_get_bytes_per_sector)
WP_FAILS(libewf_handle_get_media_size)
WP_FAILS(libewf_handle_get_utf8_hash_value)
WP_FAILS(libewf_handle_get_utf8_header_value)
WP_FAILS(libewf_handle_initialize)
WP_FAILS(libewf_handle_open)
WP_FAILS(libewf_handle_read_random)

WP_FAILS(libvhdi_check_file_signature)
WP_FAILS(libvhdi_error_backtrace_sprint)
WP_FAILS(libvhdi_error_free)
WP_FAILS(libvhdi_file_close)
WP_FAILS(libvhdi_file_free)
WP_FAILS(libvhdi_file_get_media_size)
WP_FAILS(libvhdi_file_initialize)
WP_FAILS(libvhdi_file_open)
WP_FAILS(libvhdi_file_read_buffer_at_offset)
WP_FAILS(libvhdi_notify_set_stream)
WP_FAILS(libvhdi_notify_set_verbose)

WP_FAILS(libvmdk_error_backtrace_sprint)
WP_FAILS(libvmdk_error_free)
WP_FAILS(libvmdk_handle_close)
WP_FAILS(libvmdk_handle_free)
WP_FAILS(libvmdk_handle_get_media_size)
WP_FAILS(libvmdk_handle_initialize)
WP_FAILS(libvmdk_handle_open)
WP_FAILS(libvmdk_handle_open_extent_data_files)
WP_FAILS(libvmdk_handle_read_buffer_at_offset)
WP_FAILS(libvmdk_notify_set_stream)
WP_FAILS(libvmdk_notify_set_verbose)

}  // extern "C"
