# What the two commands need of a Debian 12 or 13 machine, by package, each
# known by a file it installs: sourced by tools/demo and tools/test.
# Every package is named; none is counted on to come with another's
# recommendations.

wp_missing=()

# The page is built with the LLVM that the release has for wasm32: 16 on
# Debian 12, 19 on Debian 13.
wp_llvm=$(. /etc/os-release 2>/dev/null; [ "${VERSION_ID:-}" = 12 ] && echo 16 || echo 19)

# wp_need PACKAGE KIND WHAT: KIND is cmd (a command on PATH), file (a
# path) or py (a module of the system's Python).
wp_need() {
  local package=$1 kind=$2 what=$3 found=1
  case $kind in
    cmd) command -v "$what" >/dev/null 2>&1 || found=0 ;;
    file) [ -e "$what" ] || found=0 ;;
    py) /usr/bin/python3 -c "import $what" >/dev/null 2>&1 || found=0 ;;
  esac
  if [ "$found" -eq 0 ] && [[ " ${wp_missing[*]} " != *" $package "* ]]; then
    wp_missing+=("$package")
  fi
}

# The programs, their tests' library and wpcheck's libraries: what the
# demonstration builds.
wp_need_demo() {
  wp_need cmake cmd cmake
  wp_need ninja-build cmd ninja
  wp_need g++ cmd g++
  wp_need libgtest-dev file /usr/include/gtest/gtest.h
  wp_need libcli11-dev file /usr/include/CLI/CLI.hpp
  wp_need nlohmann-json3-dev file /usr/include/nlohmann/json.hpp
  wp_need libssl-dev file /usr/include/openssl/evp.h
  wp_need libarchive-dev file /usr/include/archive.h
  wp_need libtsk-dev file /usr/include/tsk/libtsk.h
  wp_need zlib1g-dev file /usr/include/zlib.h
  wp_need liblzma-dev file /usr/include/lzma.h
  wp_need libwpd-dev file /usr/include/libwpd-0.10/libwpd/libwpd.h
  wp_need librevenge-dev file /usr/include/librevenge-0.0/librevenge/librevenge.h
  wp_need pkg-config cmd pkg-config
}

# Everything every test needs, on Linux, under wine, in Chromium and in the
# package.
wp_need_test() {
  wp_need_demo
  # wpcheck's FAT images, its shards on a Dask cluster, its reader.
  wp_need mtools cmd mformat
  wp_need python3-distributed py distributed
  wp_need python3-pytest py pytest
  wp_need libwpd-tools cmd wpd2text
  # The quick benchmark, the manual pages' lint, the pictures' checks.
  wp_need hyperfine cmd hyperfine
  wp_need time file /usr/bin/time
  wp_need file cmd file
  wp_need mandoc cmd mandoc
  wp_need libxml2-utils cmd xmllint
  wp_need librsvg2-bin cmd rsvg-convert
  # The Windows build and its tests under wine.
  wp_need g++-mingw-w64-x86-64-posix cmd x86_64-w64-mingw32-g++-posix
  wp_need wine64 file /usr/lib/wine/wine64
  wp_need googletest file /usr/src/googletest/CMakeLists.txt
  # The page: the WebAssembly build (LLVM's own ar and ranlib among it),
  # npm's packages and the browser.
  local v=$wp_llvm
  wp_need clang-$v cmd clang++-$v
  wp_need lld-$v cmd wasm-ld-$v
  wp_need llvm-$v cmd llvm-ar-$v
  wp_need wasi-libc file /usr/lib/wasm32-wasi/libc.a
  wp_need libc++-$v-dev-wasm32 file /usr/lib/llvm-$v/lib/wasm32-wasi/libc++.a
  wp_need libc++abi-$v-dev-wasm32 file /usr/lib/llvm-$v/lib/wasm32-wasi/libc++abi.a
  wp_need libclang-rt-$v-dev-wasm32 file /usr/lib/llvm-$v/lib/clang/$v/lib/wasi/libclang_rt.builtins-wasm32.a
  wp_need nodejs cmd node
  wp_need npm cmd npm
  wp_need chromium cmd chromium
  # The .deb: its dependencies, its compressed pages, and its check.
  wp_need dpkg-dev cmd dpkg-shlibdeps
  wp_need gzip cmd gzip
  wp_need lintian cmd lintian
}

# Installs what is missing: as root, or through sudo where there is one;
# with neither, says what to run as root and stops.
wp_install_missing() {
  [ ${#wp_missing[@]} -eq 0 ] && return 0
  local install=(apt-get install -y --no-install-recommends "${wp_missing[@]}")
  if [ "$(id -u)" -eq 0 ]; then
    apt-get update
    DEBIAN_FRONTEND=noninteractive "${install[@]}"
  elif command -v sudo >/dev/null 2>&1; then
    sudo apt-get update
    sudo DEBIAN_FRONTEND=noninteractive "${install[@]}"
  else
    echo "This machine lacks packages the build needs, and there is no sudo. As root, run:" >&2
    echo "  apt-get update && ${install[*]}" >&2
    exit 1
  fi
}
