# Every program and test exists in variants that differ only in compile flags
# (plain, and one under the sanitizers); this builds one whole variant.

set(WP_WARNINGS -Wall -Wextra)
if(WP_WARNINGS_AS_ERRORS)
  list(APPEND WP_WARNINGS -Werror)
endif()
# Fixtures are described with designated initializers that leave the
# defaulted fields out.
set(WP_FIXTURE_WARNINGS -Wno-missing-field-initializers)

# What each program's version resource says of it, on Windows.
set(WP_DESCRIPTION_keldor "Repairs a WordPerfect 5.0-family document or setup file by writing a new copy with a rebuilt prefix")
set(WP_DESCRIPTION_tambril "Reports the prefix of every file that matches a DOS file name with wildcards")
set(WP_DESCRIPTION_volugant "Lists the printer name and the fonts of a printer resource (PRS) file")
set(WP_DESCRIPTION_dosdir "Lists a folder with the short names that keldor, tambril and volugant see")
set(WP_DESCRIPTION_wpcheck "Checks archives of WordPerfect 5.0-family files: what each is, what is wrong, what a repair would change")

# The plain build of a program carries a version resource on Windows.
function(wp_add_version_resource target program)
  if(NOT WIN32)
    return()
  endif()
  set(WP_RC_NAME ${program})
  set(WP_RC_DESCRIPTION ${WP_DESCRIPTION_${program}})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${CMAKE_BINARY_DIR}/resources/${program}.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_BINARY_DIR}/resources/${program}.rc)
endfunction()

function(wp_add_variant)
  cmake_parse_arguments(V "" "NAME;OUTPUT_DIR" "FLAGS;PROGRAM_LINK_FLAGS" ${ARGN})
  set(s ${V_NAME})

  # The host-free DOS rules and the host's own rooms. memory.cpp stands
  # alone in its object file, so that a fake linked before the library
  # takes its place.
  add_library(wp_platform${s} STATIC
    ${PROJECT_SOURCE_DIR}/platform/dos_names.cpp
    ${PROJECT_SOURCE_DIR}/platform/name_pieces.cpp
    ${PROJECT_SOURCE_DIR}/platform/memory.cpp
    ${PROJECT_SOURCE_DIR}/platform/run.cpp
    ${PROJECT_SOURCE_DIR}/platform/names.cpp
    ${PROJECT_SOURCE_DIR}/platform/open_files.cpp
    ${PROJECT_SOURCE_DIR}/platform/tree_listing.cpp
    ${PROJECT_SOURCE_DIR}/platform/tree_spool.cpp
    ${WP_HOST_SOURCES})
  target_include_directories(wp_platform${s} PUBLIC ${PROJECT_SOURCE_DIR})
  if(WIN32)
    target_link_libraries(wp_platform${s} PUBLIC shell32)
  endif()

  add_library(wp_shared${s} STATIC
    ${PROJECT_SOURCE_DIR}/shared/text.cpp
    ${PROJECT_SOURCE_DIR}/shared/prefix.cpp
    ${PROJECT_SOURCE_DIR}/shared/chain.cpp
    ${PROJECT_SOURCE_DIR}/shared/rebuild.cpp
    ${PROJECT_SOURCE_DIR}/shared/console.cpp
    ${PROJECT_SOURCE_DIR}/shared/names.cpp)
  target_link_libraries(wp_shared${s} PUBLIC wp_platform${s})

  add_library(wp_keldor${s} STATIC
    ${PROJECT_SOURCE_DIR}/keldor/keldor.cpp
    ${PROJECT_SOURCE_DIR}/keldor/file_checks.cpp
    ${PROJECT_SOURCE_DIR}/keldor/rewrite.cpp)
  add_library(wp_tambril${s} STATIC
    ${PROJECT_SOURCE_DIR}/tambril/tambril.cpp
    ${PROJECT_SOURCE_DIR}/tambril/filespec.cpp
    ${PROJECT_SOURCE_DIR}/tambril/index_walk.cpp
    ${PROJECT_SOURCE_DIR}/tambril/text_helpers.cpp)
  add_library(wp_volugant${s} STATIC ${PROJECT_SOURCE_DIR}/volugant/volugant.cpp)
  add_library(wp_dosdir${s} STATIC ${PROJECT_SOURCE_DIR}/dosdir/dosdir.cpp)
  target_link_libraries(wp_dosdir${s} PUBLIC wp_shared${s})
  target_compile_definitions(wp_dosdir${s} PRIVATE WP_VERSION="${PROJECT_VERSION}")
  # The fixture maker: prefix files from a readable description, for the
  # tests, the demonstration and the benchmarks.
  add_library(wp_fixture${s} STATIC EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/fixtures/fixture.cpp)
  target_include_directories(wp_fixture${s} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(wp_fixture${s} PRIVATE ${WP_FIXTURE_WARNINGS})
  foreach(library wp_keldor wp_tambril wp_volugant)
    target_link_libraries(${library}${s} PUBLIC wp_shared${s})
  endforeach()

  # Each program is a main over the library of its folder, which the tests
  # and the fuzz targets link too.
  set(libraries wp_platform${s} wp_shared${s} wp_keldor${s} wp_tambril${s} wp_volugant${s} wp_dosdir${s} wp_fixture${s})
  foreach(program keldor tambril volugant dosdir)
    add_executable(${program}${s} ${PROJECT_SOURCE_DIR}/${program}/main.cpp)
    target_link_libraries(${program}${s} PRIVATE wp_${program}${s})
    set_target_properties(${program}${s} PROPERTIES OUTPUT_NAME ${program}
      RUNTIME_OUTPUT_DIRECTORY ${V_OUTPUT_DIR})
    target_compile_options(${program}${s} PRIVATE ${WP_WARNINGS} ${V_FLAGS})
    target_link_options(${program}${s} PRIVATE ${V_FLAGS} ${V_PROGRAM_LINK_FLAGS})
    wp_add_version_resource(${program}${s} ${program})
  endforeach()
  foreach(library ${libraries})
    target_compile_options(${library} PRIVATE ${WP_WARNINGS} PUBLIC ${V_FLAGS})
    target_link_options(${library} PUBLIC ${V_FLAGS})
  endforeach()
endfunction()

# A test that needs programs the machine may lack (NEEDS, found at
# configure time): where one is missing the test is skipped, and its name
# says why, since the summary of a run names skipped tests and nothing else.
function(wp_add_test_needing)
  cmake_parse_arguments(T "" "NAME" "NEEDS;COMMAND;PROPERTIES" ${ARGN})
  set(missing)
  foreach(tool ${T_NEEDS})
    string(MAKE_C_IDENTIFIER "WP_TOOL_${tool}" found)
    find_program(${found} ${tool})
    if(NOT ${found})
      list(APPEND missing ${tool})
    endif()
  endforeach()
  if(missing)
    list(JOIN missing ", " missing)
    set(name "${T_NAME} (skipped: needs ${missing})")
    message(STATUS "The test ${T_NAME} is skipped: ${missing} not found")
    add_test(NAME ${name} COMMAND sh -c "echo 'needs ${missing}'; exit 77")
    set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77)
  else()
    add_test(NAME ${T_NAME} COMMAND ${T_COMMAND})
    if(T_PROPERTIES)
      set_tests_properties(${T_NAME} PROPERTIES ${T_PROPERTIES})
    endif()
  endif()
endfunction()

# The tests of one variant: unit tests of the pure routines, and end-to-end
# tests that run that variant's programs on fixtures they build themselves.
function(wp_add_tests)
  cmake_parse_arguments(T "" "VARIANT;LABEL" "" ${ARGN})
  set(s ${T_VARIANT})
  set(t ${PROJECT_SOURCE_DIR}/tests)

  if(WIN32)
    set(runner ${t}/run_windows.cpp)
  else()
    set(runner ${t}/run_posix.cpp)
  endif()
  add_library(wp_test_support${s} STATIC ${t}/run_program.cpp ${runner})
  target_link_libraries(wp_test_support${s} PUBLIC wp_fixture${s} GTest::gtest)
  if(NOT WIN32)
    # Every program a test runs is started by it, so that its peak of
    # memory is its own; one serves both variants.
    if(NOT TARGET wp_peak_launcher)
      add_executable(wp_peak_launcher ${t}/peak_launcher.cpp)
      target_compile_options(wp_peak_launcher PRIVATE ${WP_WARNINGS})
      set_target_properties(wp_peak_launcher PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    endif()
    target_compile_definitions(wp_test_support${s} PRIVATE WP_PEAK_LAUNCHER="$<TARGET_FILE:wp_peak_launcher>")
    add_dependencies(wp_test_support${s} wp_peak_launcher)
  endif()

  # One unit-test program per program: each has routines of the same names
  # (CheckArguments and the like).
  add_executable(unit_tests${s}
    ${t}/text_test.cpp
    ${t}/prefix_test.cpp
    ${t}/dos_names_test.cpp
    ${t}/keldor_options_test.cpp
    ${t}/platform_test.cpp)
  target_link_libraries(unit_tests${s} PRIVATE wp_keldor${s} wp_test_support${s} GTest::gtest_main)

  add_executable(tambril_unit_tests${s} ${t}/tambril_helpers_test.cpp)
  target_link_libraries(tambril_unit_tests${s} PRIVATE wp_tambril${s} wp_test_support${s} GTest::gtest_main)

  # KELDOR on a host that has no memory to give: the fake allocation is
  # linked in place of the layer's own.
  add_executable(keldor_no_memory${s} ${PROJECT_SOURCE_DIR}/keldor/main.cpp ${t}/fakes/no_memory.cpp)
  target_link_libraries(keldor_no_memory${s} PRIVATE wp_keldor${s})

  foreach(x wp_test_support${s} unit_tests${s} tambril_unit_tests${s} keldor_no_memory${s})
    target_compile_options(${x} PRIVATE ${WP_WARNINGS} ${WP_FIXTURE_WARNINGS})
    set_target_properties(${x} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  endforeach()
  gtest_discover_tests(unit_tests${s} DISCOVERY_MODE PRE_TEST TEST_SUFFIX ".${T_LABEL}" PROPERTIES LABELS ${T_LABEL})
  gtest_discover_tests(tambril_unit_tests${s} DISCOVERY_MODE PRE_TEST TEST_SUFFIX ".${T_LABEL}" PROPERTIES LABELS ${T_LABEL})
endfunction()

# The end-to-end tests run programs and compare what they print and write;
# the test program itself runs nothing of theirs, so it is built once and run
# twice, over the plain programs and over the sanitized ones.
function(wp_add_e2e_tests)
  set(t ${PROJECT_SOURCE_DIR}/tests)
  add_executable(e2e_tests
    ${t}/keldor_e2e_test.cpp
    ${t}/keldor_checks_e2e_test.cpp
    ${t}/keldor_outputs_e2e_test.cpp
    ${t}/dos_names_e2e_test.cpp
    ${t}/tambril_e2e_test.cpp
    ${t}/volugant_e2e_test.cpp
    ${t}/faults_e2e_test.cpp
    ${t}/keldor_property_test.cpp
    ${t}/dosdir_e2e_test.cpp
    ${PROJECT_SOURCE_DIR}/fuzz/harness.cpp)
  if(WIN32)
    target_sources(e2e_tests PRIVATE ${t}/windows_e2e_test.cpp)
    # It reads the programs' version resources.
    target_link_libraries(e2e_tests PRIVATE version)
  endif()
  target_link_libraries(e2e_tests PRIVATE wp_test_support GTest::gtest_main)
  target_compile_options(e2e_tests PRIVATE ${WP_WARNINGS} ${WP_FIXTURE_WARNINGS})
  set_target_properties(e2e_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  wp_run_over_both(e2e_tests keldor tambril volugant dosdir keldor_no_memory)
  target_compile_definitions(e2e_tests PRIVATE WP_VERSION="${PROJECT_VERSION}" WP_KELDOR_CORPUS="${PROJECT_SOURCE_DIR}/fuzz/corpus/keldor")
endfunction()

# KELDOR's copies read by libwpd's wpd2text, as the readers people use read
# them: the plain build's, on the hosts that have the reader.
function(wp_add_reader_tests)
  set(t ${PROJECT_SOURCE_DIR}/tests)
  add_executable(keldor_reader_tests ${t}/keldor_reader_test.cpp)
  target_link_libraries(keldor_reader_tests PRIVATE wp_test_support GTest::gtest_main)
  target_compile_options(keldor_reader_tests PRIVATE ${WP_WARNINGS} ${WP_FIXTURE_WARNINGS})
  set_target_properties(keldor_reader_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_dependencies(keldor_reader_tests keldor)
  find_program(WP_TOOL_wpd2text wpd2text)
  target_compile_definitions(keldor_reader_tests PRIVATE
    WP_KELDOR="$<TARGET_FILE:keldor>" WP_WPD2TEXT="${WP_TOOL_wpd2text}")
  wp_add_test_needing(NAME keldor_copies_read_in_libwpd NEEDS wpd2text
    COMMAND keldor_reader_tests PROPERTIES LABELS plain)
endfunction()

# A test program that runs the programs named: it learns where their plain
# and sanitized builds are (WP_<NAME>_PLAIN, WP_<NAME>_SANITIZED), they are
# built before it, and its tests are run over each build. NEEDING names
# tests that need programs the machine may lack ("Suite.Test=tool,tool"):
# where one is missing, the test is left out and a test named for what it
# needs stands in its place, skipped.
function(wp_run_over_both target)
  cmake_parse_arguments(R "" "" "NEEDING" ${ARGN})
  set(left_out)
  set(stand_ins)
  foreach(needing ${R_NEEDING})
    string(REPLACE "=" ";" parts "${needing}")
    list(GET parts 0 test)
    list(GET parts 1 tools)
    string(REPLACE "," ";" tools "${tools}")
    set(missing)
    foreach(tool ${tools})
      string(MAKE_C_IDENTIFIER "WP_TOOL_${tool}" found)
      find_program(${found} ${tool})
      if(NOT ${found})
        list(APPEND missing ${tool})
      endif()
    endforeach()
    if(missing)
      list(JOIN missing ", " missing)
      list(APPEND left_out ${test})
      list(APPEND stand_ins "${test}|${missing}")
    endif()
  endforeach()
  set(filter "*")
  if(left_out)
    list(JOIN left_out ":" left_out)
    set(filter "-${left_out}")
  endif()
  foreach(program ${R_UNPARSED_ARGUMENTS})
    string(TOUPPER ${program} name)
    set(sanitized ${program})
    if(WP_SANITIZED_TESTS)
      set(sanitized ${program}_san)
    endif()
    target_compile_definitions(${target} PRIVATE
      WP_${name}_PLAIN="$<TARGET_FILE:${program}>" WP_${name}_SANITIZED="$<TARGET_FILE:${sanitized}>")
    add_dependencies(${target} ${program} ${sanitized})
  endforeach()
  set(variants plain)
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST TEST_SUFFIX ".plain" TEST_FILTER "${filter}"
    PROPERTIES LABELS plain)
  if(WP_SANITIZED_TESTS)
    list(APPEND variants sanitized)
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST TEST_SUFFIX ".sanitized" TEST_FILTER "${filter}"
      PROPERTIES LABELS sanitized ENVIRONMENT WP_TEST_VARIANT=sanitized)
  endif()
  foreach(stand_in ${stand_ins})
    string(REPLACE "|" ";" parts "${stand_in}")
    list(GET parts 0 test)
    list(GET parts 1 missing)
    message(STATUS "The test ${test} is skipped: ${missing} not found")
    foreach(variant ${variants})
      set(name "${test}.${variant} (skipped: needs ${missing})")
      add_test(NAME ${name} COMMAND sh -c "echo 'needs ${missing}'; exit 77")
      set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77 LABELS ${variant})
    endforeach()
  endforeach()
endfunction()

# wpcheck's modules are sought beside the program that loads them: a
# program in another folder than the plain build's has copies of the plain
# ones there, made once a folder.
function(wp_wpcheck_modules_beside program folder)
  if(NOT WP_WPCHECK_MODULES)
    return()
  endif()
  add_dependencies(${program} ${WP_WPCHECK_MODULES})
  if(folder STREQUAL "${CMAKE_BINARY_DIR}/bin")
    return()
  endif()
  string(MAKE_C_IDENTIFIER "${folder}" name)
  set(copies wpcheck_modules_in_${name})
  if(NOT TARGET ${copies})
    set(commands)
    foreach(module ${WP_WPCHECK_MODULES})
      list(APPEND commands COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${module}> ${folder}/)
    endforeach()
    add_custom_target(${copies} ${commands} DEPENDS ${WP_WPCHECK_MODULES} VERBATIM)
  endif()
  add_dependencies(${program} ${copies})
endfunction()

# wpcheck, the archive companion, in one variant: built where its libraries
# are found.
function(wp_add_wpcheck)
  cmake_parse_arguments(V "" "NAME;OUTPUT_DIR" "FLAGS;PROGRAM_LINK_FLAGS" ${ARGN})
  set(s ${V_NAME})
  set(w ${PROJECT_SOURCE_DIR}/wpcheck)
  add_library(wp_wpcheck${s} STATIC
    ${w}/analysis.cpp ${w}/fact_sink.cpp ${w}/forecast.cpp ${w}/pronom.cpp
    ${w}/record.cpp ${w}/forms.cpp ${w}/csv.cpp ${w}/droid.cpp
    ${w}/picture_facts.cpp ${w}/picture_canvas.cpp ${w}/picture.cpp
    ${w}/check.cpp ${w}/walk.cpp ${w}/progress.cpp ${w}/summary.cpp
    ${w}/sniff.cpp ${w}/member_spool.cpp ${w}/warc_reader.cpp
    ${w}/salvage.cpp ${w}/repair_into.cpp ${w}/reader.cpp ${w}/carve.cpp)
  # On WASI, which has no threads, the walk's jobs are done one by one.
  if(WP_WASI)
    target_sources(wp_wpcheck${s} PRIVATE ${PROJECT_SOURCE_DIR}/wpcheck/pool_one_thread.cpp)
  else()
    target_sources(wp_wpcheck${s} PRIVATE ${PROJECT_SOURCE_DIR}/wpcheck/pool.cpp)
  endif()
  target_link_libraries(wp_wpcheck${s} PUBLIC wp_shared${s} Threads::Threads)
  # The fixity hashes: one loop over the host's digests, its own on
  # Windows, none on WASI, else OpenSSL's libcrypto.
  target_sources(wp_wpcheck${s} PRIVATE ${PROJECT_SOURCE_DIR}/platform/hashes.cpp)
  if(WIN32)
    target_sources(wp_wpcheck${s} PRIVATE ${PROJECT_SOURCE_DIR}/platform/windows/hashes.cpp)
  elseif(WP_WASI)
    target_sources(wp_wpcheck${s} PRIVATE ${PROJECT_SOURCE_DIR}/platform/wasi/hashes.cpp)
  else()
    target_sources(wp_wpcheck${s} PRIVATE ${PROJECT_SOURCE_DIR}/platform/posix/hashes.cpp)
    target_include_directories(wp_wpcheck${s} PRIVATE ${OPENSSL_INCLUDE_DIR})
    target_link_libraries(wp_wpcheck${s} PUBLIC ${CMAKE_DL_LIBS})
    set_property(SOURCE ${PROJECT_SOURCE_DIR}/platform/posix/hashes.cpp APPEND PROPERTY COMPILE_DEFINITIONS
      "WP_CRYPTO_NAME=\"${WP_CRYPTO_SONAME}\"")
  endif()
  # Containers and disk images: libarchive and The Sleuth Kit, which Debian
  # has for no Windows build.
  if(WP_CONTAINERS_FOUND)
    # Loaded by name when -z asks: only their headers are built against.
    target_sources(wp_wpcheck${s} PRIVATE ${w}/containers.cpp ${w}/container_libraries.cpp ${w}/archive_reader.cpp
      ${w}/stream_decoder.cpp ${w}/zip_layout.cpp ${w}/sevenzip_layout.cpp ${w}/disk_image_reader.cpp)
    target_include_directories(wp_wpcheck${s} PRIVATE ${LibArchive_INCLUDE_DIRS} ${TSK_INCLUDE_DIRS} ${ZLIB_INCLUDE_DIRS}
      ${LIBLZMA_INCLUDE_DIRS})
    set_source_files_properties(${w}/container_libraries.cpp PROPERTIES COMPILE_DEFINITIONS
      "WP_LIBARCHIVE_NAME=\"${WP_LIBARCHIVE_SONAME}\";WP_TSK_NAME=\"${WP_TSK_SONAME}\";WP_ZLIB_NAME=\"${WP_ZLIB_SONAME}\";WP_LZMA_NAME=\"${WP_LIBLZMA_SONAME}\"")
  else()
    target_sources(wp_wpcheck${s} PRIVATE ${w}/no_containers.cpp)
  endif()
  # wpcheck's modules, built beside it: libwpd's reader (where it is found)
  # and The Sleuth Kit (where its archive is). Installed, they lie in their
  # folder below the libraries', found from the program's folder wherever
  # the two were installed together.
  file(RELATIVE_PATH installed ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR}/wpcheck/modules)
  target_sources(wp_wpcheck${s} PRIVATE ${w}/modules.cpp)
  target_compile_definitions(wp_wpcheck${s} PRIVATE WP_MODULES_INSTALLED="${installed}")
  if(WP_READER_FOUND)
    set_property(SOURCE ${w}/reader.cpp APPEND PROPERTY COMPILE_DEFINITIONS "WP_READER_MODULE=\"wpcheck-reader.so\"")
  endif()
  if(WP_IMAGES_MODULE)
    set_property(SOURCE ${w}/container_libraries.cpp APPEND PROPERTY COMPILE_DEFINITIONS
      "WP_IMAGES_MODULE=\"wpcheck-images.so\"")
  endif()
  target_compile_options(wp_wpcheck${s} PRIVATE ${WP_WARNINGS} PUBLIC ${V_FLAGS})
  add_executable(wpcheck${s} ${PROJECT_SOURCE_DIR}/wpcheck/main.cpp)
  target_link_libraries(wpcheck${s} PRIVATE wp_wpcheck${s} CLI11::CLI11 Threads::Threads)
  target_compile_options(wpcheck${s} PRIVATE ${WP_WARNINGS})
  target_compile_definitions(wpcheck${s} PRIVATE WP_VERSION="${PROJECT_VERSION}")
  target_link_options(wpcheck${s} PRIVATE ${V_FLAGS} ${V_PROGRAM_LINK_FLAGS})
  set_target_properties(wpcheck${s} PROPERTIES OUTPUT_NAME wpcheck RUNTIME_OUTPUT_DIRECTORY ${V_OUTPUT_DIR})
  wp_add_version_resource(wpcheck${s} wpcheck)
  wp_wpcheck_modules_beside(wpcheck${s} ${V_OUTPUT_DIR})
  if(BUILD_TESTING)
    # wpcheck whose forecast always runs out of memory: the fake is linked
    # in place of the library's own.
    add_executable(wpcheck_failing_forecast${s} ${PROJECT_SOURCE_DIR}/wpcheck/main.cpp
      ${PROJECT_SOURCE_DIR}/tests/fakes/forecast_fails.cpp)
    target_link_libraries(wpcheck_failing_forecast${s} PRIVATE wp_wpcheck${s} CLI11::CLI11 Threads::Threads)
    target_compile_options(wpcheck_failing_forecast${s} PRIVATE ${WP_WARNINGS})
    target_compile_definitions(wpcheck_failing_forecast${s} PRIVATE WP_VERSION="${PROJECT_VERSION}")
    target_link_options(wpcheck_failing_forecast${s} PRIVATE ${V_FLAGS})
    set_target_properties(wpcheck_failing_forecast${s} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  endif()
endfunction()

# wpcheck's tests: its output in every form against golden files and its
# schema, and its reading of the corpora against TAMBRIL's and KELDOR's.
function(wp_add_wpcheck_tests)
  set(t ${PROJECT_SOURCE_DIR}/tests)
  add_executable(wpcheck_tests ${t}/wpcheck_support.cpp ${t}/wpcheck_forms_test.cpp ${t}/wpcheck_walk_test.cpp
    ${t}/wpcheck_corpus_test.cpp ${t}/wpcheck_hostile_test.cpp ${t}/wpcheck_pool_test.cpp ${t}/wpcheck_picture_test.cpp
    ${t}/warc_reader_test.cpp ${t}/tree_hashes_test.cpp ${t}/wpcheck_salvage_test.cpp
    ${PROJECT_SOURCE_DIR}/fuzz/harness.cpp)
  # The copies read back by libwpd's wpd2text, where the host has it; the
  # reader's verdicts where wpcheck is built with libwpd.
  if(NOT WIN32)
    find_program(WP_TOOL_wpd2text wpd2text)
    if(WP_TOOL_wpd2text)
      target_compile_definitions(wpcheck_tests PRIVATE WP_WPD2TEXT="${WP_TOOL_wpd2text}")
    endif()
  endif()
  if(WP_READER_FOUND)
    target_compile_definitions(wpcheck_tests PRIVATE WP_TEST_READER)
  endif()
  wp_wpcheck_modules_beside(wpcheck_tests ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(wpcheck_tests PRIVATE wp_wpcheck wp_test_support nlohmann_json::nlohmann_json GTest::gtest_main)
  if(WP_CONTAINERS_FOUND)
    # The tests write their containers with libarchive, and read a 7z's
    # header with liblzma.
    target_sources(wpcheck_tests PRIVATE ${t}/wpcheck_containers_test.cpp ${t}/wpcheck_carve_test.cpp ${t}/container_fixtures.cpp)
    target_link_libraries(wpcheck_tests PRIVATE LibArchive::LibArchive LibLZMA::LibLZMA)
    target_compile_definitions(wpcheck_tests PRIVATE WP_TEST_CONTAINERS)
    # wpcheck's shards on a Dask cluster of the system's Python (Debian's
    # python3-distributed and python3-pytest).
    execute_process(COMMAND /usr/bin/python3 -c "import distributed, pytest" RESULT_VARIABLE no_dask
      OUTPUT_QUIET ERROR_QUIET)
    if(no_dask EQUAL 0)
      add_test(NAME wpcheck_shards_on_dask
        COMMAND /usr/bin/python3 -m pytest -q -p no:cacheprovider ${t}/dask/test_wpcheck_shards.py)
      set_tests_properties(wpcheck_shards_on_dask PROPERTIES
        ENVIRONMENT "WP_WPCHECK=$<TARGET_FILE:wpcheck>;WP_SHARDS_DRIVER=${PROJECT_SOURCE_DIR}/tools/wpcheck_shards.py;PYTHONDONTWRITEBYTECODE=1"
        PROCESSORS 4 COST 500 TIMEOUT 900 LABELS plain)
    else()
      message(STATUS "The test wpcheck_shards_on_dask is skipped: python3-distributed or python3-pytest not found")
      add_test(NAME "wpcheck_shards_on_dask (skipped: needs python3-distributed, python3-pytest)"
        COMMAND sh -c "echo 'needs python3-distributed and python3-pytest'; exit 77")
      set_tests_properties("wpcheck_shards_on_dask (skipped: needs python3-distributed, python3-pytest)"
        PROPERTIES SKIP_RETURN_CODE 77)
    endif()
  endif()
  if(NOT WIN32)
    # A disk that fails, loaded before the C library.
    add_library(failing_reads MODULE ${t}/fakes/failing_reads.cpp)
    target_link_libraries(failing_reads PRIVATE ${CMAKE_DL_LIBS})
    target_compile_options(failing_reads PRIVATE ${WP_WARNINGS})
    set_target_properties(failing_reads PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    add_dependencies(wpcheck_tests failing_reads)
    # And a file system that makes no nameless files.
    add_library(no_nameless_files MODULE ${t}/fakes/no_nameless_files.cpp)
    target_link_libraries(no_nameless_files PRIVATE ${CMAKE_DL_LIBS})
    target_compile_options(no_nameless_files PRIVATE ${WP_WARNINGS})
    set_target_properties(no_nameless_files PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    add_dependencies(wpcheck_tests no_nameless_files)
    target_compile_definitions(wpcheck_tests PRIVATE WP_NO_NAMELESS_FILES="$<TARGET_FILE:no_nameless_files>")
    target_compile_definitions(wpcheck_tests PRIVATE WP_FAILING_READS="$<TARGET_FILE:failing_reads>")
  endif()
  target_compile_options(wpcheck_tests PRIVATE ${WP_WARNINGS} ${WP_FIXTURE_WARNINGS})
  set_target_properties(wpcheck_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  set(needing)
  if(NOT WIN32)
    set(needing NEEDING "WpcheckPictureTest.EachFixturesPictureIsWellFormedAndRenders=xmllint,rsvg-convert"
      "WpcheckNameTest.ThePictureIsWellFormedXmlForAnyName=xmllint")
  endif()
  wp_run_over_both(wpcheck_tests wpcheck keldor tambril wpcheck_failing_forecast ${needing})
  target_compile_definitions(wpcheck_tests PRIVATE
    WP_CORPUS="${PROJECT_SOURCE_DIR}/fuzz/corpus"
    WP_VERSION="${PROJECT_VERSION}"
    WP_WPCHECK_GOLDEN="${t}/golden"
    WP_WPCHECK_SCHEMA="${PROJECT_SOURCE_DIR}/docs/wpcheck.schema.json"
    WP_WPCHECK_MANUAL="${PROJECT_SOURCE_DIR}/docs/wpcheck.1")
endfunction()
