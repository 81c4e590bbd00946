# Build for WebAssembly (wasm32-wasi) with Debian's clang, lld, wasi-libc
# and libc++ for wasm32, of LLVM 16 (Debian 12) or 19 (Debian 13): the first
# found. Debian keeps that libc++'s headers and libraries under llvm-N,
# where clang's own search does not look.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(WP_WASI ON)
# The file is read more than once a configure: each version's look is
# cached under a name of its own.
foreach(version 16 19)
  find_program(WP_WASI_CLANG_${version} clang++-${version})
  if(WP_WASI_CLANG_${version})
    set(WP_WASI_LLVM ${version})
    break()
  endif()
endforeach()
if(NOT WP_WASI_LLVM)
  message(FATAL_ERROR "The WebAssembly build needs clang 16 or 19: apt-get install clang-16 (Debian 12) or clang-19 (Debian 13)")
endif()
set(CMAKE_C_COMPILER clang-${WP_WASI_LLVM})
set(CMAKE_CXX_COMPILER clang++-${WP_WASI_LLVM})
set(CMAKE_C_COMPILER_TARGET wasm32-wasi)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
set(CMAKE_SYSROOT /usr)
set(CMAKE_CROSSCOMPILING ON)

# Archives for wasm-ld want an index that only LLVM's own ar writes; GNU ar,
# which CMake would take else, leaves none. Debian's llvm-N has them.
find_program(WP_LLVM_AR llvm-ar-${WP_WASI_LLVM})
find_program(WP_LLVM_RANLIB llvm-ranlib-${WP_WASI_LLVM})
if(NOT WP_LLVM_AR OR NOT WP_LLVM_RANLIB)
  message(FATAL_ERROR "The WebAssembly build needs llvm-ar-${WP_WASI_LLVM} and llvm-ranlib-${WP_WASI_LLVM}: apt-get install llvm-${WP_WASI_LLVM}")
endif()
set(CMAKE_AR ${WP_LLVM_AR})
set(CMAKE_RANLIB ${WP_LLVM_RANLIB})

set(WP_WASI_LIBCXX /usr/lib/llvm-${WP_WASI_LLVM})
# The runtime has no unwinder: throws compile (calls) and end the process
# (platform/wasi/run.cpp); the library is built without threads or a file
# system, which CLI11 is told.
set(CMAKE_CXX_FLAGS_INIT "-nostdinc++ -isystem ${WP_WASI_LIBCXX}/include/wasm32-wasi/c++/v1 -fexceptions -DCLI11_HAS_FILESYSTEM=0")
# The system's libc and libc++ for wasm32 carry their debug information,
# two thirds of each program the page loads: left out, the functions' names
# kept for a stack trace.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fuse-ld=lld -nostdlib++ -L${WP_WASI_LIBCXX}/lib/wasm32-wasi -lc++ -lc++abi -Wl,--stack-first -Wl,-z,stack-size=1048576 -Wl,--strip-debug -Wno-unused-command-line-argument")

set(CMAKE_FIND_ROOT_PATH /usr/lib/wasm32-wasi)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
