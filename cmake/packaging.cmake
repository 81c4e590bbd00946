# Packages: a .deb for Debian, a .zip for Windows (cpack, or the package and
# windows workflows).
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "The Prefix Tools Workshop")
set(CPACK_PACKAGE_CONTACT "The Prefix Tools Workshop <maintainers@prefix-tools.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Read, repair and sort the prefixes of WordPerfect 5.0-family files")
# Lines within 79 columns: the extended description keeps them as they are,
# each behind one blank.
set(CPACK_PACKAGE_DESCRIPTION [[
Five command-line programs for the prefix that begins every file of the
WordPerfect 5.0 family: a header and a chain of index blocks that point to
typed packets (fonts, styles, printer data).

keldor repairs a document or setup file by writing a new copy with a
rebuilt prefix; tambril reports the prefix of every file that matches a
DOS file name with wildcards; volugant lists the printer name and the fonts
of a printer resource file.

dosdir lists a folder as those three see it, short names beside host
names; wpcheck checks whole archives of such files and reports what each
is, what is wrong with it and what a repair would change, as text, JSON
lines or CSV.]])
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME windows-x86_64)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION text)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://prefix-tools.invalid/")
  # The dependencies are the libraries the programs link at run time, and
  # those wpcheck loads when asked to open containers.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # The Sleuth Kit is inside the images module where that is built.
  if(WP_CONTAINERS_FOUND AND WP_IMAGES_MODULE)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "${WP_CRYPTO_PACKAGE}, ${WP_LIBARCHIVE_PACKAGE}, ${WP_ZLIB_PACKAGE}, ${WP_LIBLZMA_PACKAGE}")
  elseif(WP_CONTAINERS_FOUND)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "${WP_CRYPTO_PACKAGE}, ${WP_LIBARCHIVE_PACKAGE}, ${WP_TSK_PACKAGE}, ${WP_ZLIB_PACKAGE}, ${WP_LIBLZMA_PACKAGE}")
  endif()

  # Debian keeps a package's licence as its copyright file, in the
  # machine-readable form.
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
  string(REGEX MATCH "Copyright \\(c\\) [^\n]*" holder "${licence}")
  string(REPLACE "Copyright (c) " "" holder "${holder}")
  string(REGEX REPLACE "^MIT License\n\n[^\n]*\n\n" "" terms "${licence}")
  string(REGEX REPLACE "\n\n" "\n.\n" terms "${terms}")
  string(REGEX REPLACE "\n([^\n])" "\n \\1" terms "${terms}")
  file(WRITE ${CMAKE_BINARY_DIR}/copyright
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
    "Upstream-Name: ${PROJECT_NAME}\n\n"
    "Files: *\n"
    "Copyright: ${holder}\n"
    "License: Expat\n ${terms}")
  if(WP_STATIC_RUNTIME)
    # The four small programs carry the C library in them, under its own
    # licence.
    file(APPEND ${CMAKE_BINARY_DIR}/copyright "\n"
      "Files: usr/bin/keldor usr/bin/tambril usr/bin/volugant usr/bin/dosdir\n"
      "Copyright: ${holder}\n Free Software Foundation, Inc., and the GNU C Library's contributors\n"
      "License: Expat and LGPL-2.1+\n"
      " These four programs are linked with the GNU C Library of the system that\n"
      " built them, whose source is Debian's glibc source package; the programs'\n"
      " own source is this project's, under the Expat licence, so that they can\n"
      " be linked again with a changed copy of the library.\n"
      " .\n"
      " On Debian systems, the GNU Lesser General Public License version 2.1 is\n"
      " in /usr/share/common-licenses/LGPL-2.1.")
  endif()
  if(WP_IMAGES_MODULE)
    # The images module carries The Sleuth Kit's library and GCC's C++
    # runtime, under their own licences: the Sleuth Kit's texts are taken
    # from its Debian copyright file, for the parts of its library.
    set(tsk_copyright /usr/share/doc/libtsk-dev/copyright)
    set(texts "")
    if(EXISTS ${tsk_copyright})
      file(READ ${tsk_copyright} tsk)
      foreach(licence CPL-1.0 IBM-PL-1.0 BSD-3-Clause RSA-MD5 Unicode)
        string(FIND "${tsk}" "\n\nLicense: ${licence}\n " at)
        if(at GREATER -1)
          math(EXPR at "${at} + 2")
          string(SUBSTRING "${tsk}" ${at} -1 rest)
          string(FIND "${rest}" "\n\n" end)
          string(SUBSTRING "${rest}" 0 ${end} paragraph)
          string(APPEND texts "\n\n${paragraph}")
        endif()
      endforeach()
    endif()
    # A blank line after the paragraph before, which ends without one only
    # when it is the small programs'.
    set(gap "\n")
    if(WP_STATIC_RUNTIME)
      set(gap "\n\n")
    endif()
    file(APPEND ${CMAKE_BINARY_DIR}/copyright "${gap}"
      "Files: usr/${CMAKE_INSTALL_LIBDIR}/wpcheck/modules/wpcheck-images.so\n"
      "Copyright: 2001-2021 Brian Carrier, Basis Technology and The Sleuth Kit's contributors\n"
      " Free Software Foundation, Inc.\n"
      "License: CPL-1.0 and IBM-PL-1.0 and BSD-3-Clause and RSA-MD5 and Unicode and GPL-3+ with GCC-exception-3.1\n"
      " This module is linked with The Sleuth Kit's library as Debian's libtsk-dev\n"
      " has it (its source is Debian's sleuthkit source package), under the\n"
      " licences below, and with GCC's C++ runtime, under the GNU General Public\n"
      " License version 3 or later with the GCC Runtime Library Exception 3.1.\n"
      " .\n"
      " On Debian systems, the GNU General Public License version 3 is in\n"
      " /usr/share/common-licenses/GPL-3."
      "${texts}\n")
  endif()
  install(FILES ${CMAKE_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${PROJECT_NAME})
endif()

include(CPack)
