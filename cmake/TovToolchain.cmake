# Compiler settings shared by every target: warnings, sanitizers, ccache.
find_program(TOV_CCACHE ccache)
if(TOV_CCACHE)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${TOV_CCACHE})
  # Lets ccache cache the files built with a precompiled header.
  add_compile_options(-fpch-preprocess)
endif()

if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE Debug)
endif()
# The sanitizer builds (the test build among them) keep line tables only: a
# sanitizer's report still names the file and line of every frame, and the
# objects compile about a quarter faster and smaller than with full debug
# information. They are also optimised for debugging (-Og): the compiler's
# code generation for the sanitizers' checks is most of a compile, and on
# code it has simplified first it takes a third less time; the programs run
# faster, and every check stays. The debug build keeps it all for a debugger.
if(NOT TOV_SANITIZE STREQUAL "none" AND CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(CMAKE_CXX_FLAGS_DEBUG "-Og -g1")
endif()

# Thin archives: the static libraries name their objects instead of holding
# a second copy of them.
set(CMAKE_CXX_ARCHIVE_CREATE "<CMAKE_AR> qcT <TARGET> <LINK_FLAGS> <OBJECTS>")
set(CMAKE_CXX_ARCHIVE_APPEND "<CMAKE_AR> qT <TARGET> <LINK_FLAGS> <OBJECTS>")

# The sanitizer build's largest test program takes GNU ld 80 s and 10 GB to
# link; LLVM's lld takes 9 s for the same. Version 15 is the first that marks
# packed relocations the way glibc asks (GLIBC_ABI_DT_RELR).
find_program(TOV_LLD ld.lld PATHS /usr/lib/llvm-15/bin NO_DEFAULT_PATH)
if(TOV_LLD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  get_filename_component(_lld_dir "${TOV_LLD}" DIRECTORY)
  add_link_options("-B${_lld_dir}/" -fuse-ld=lld)
endif()

# A link still maps all its input at once (up to 9 GB): as many links at once
# as the processors allow would run the machine out of memory, so links share
# a pool sized by the memory (one per 10 GB).
# tov_memory_pool(NAME MIB): a job pool of one job per MIB of the memory.
cmake_host_system_information(RESULT _mem_mib QUERY TOTAL_PHYSICAL_MEMORY)
function(tov_memory_pool name mib)
  math(EXPR _jobs "${_mem_mib} / ${mib}")
  if(_jobs LESS 1)
    set(_jobs 1)
  endif()
  set_property(GLOBAL APPEND PROPERTY JOB_POOLS ${name}=${_jobs})
endfunction()
tov_memory_pool(tov_link 10240)
set(CMAKE_JOB_POOL_LINK tov_link)
# Compiles: a batch of the application library's sources, or of its tests,
# takes up to 3.2 GiB to compile (with the sanitizers); the other batches
# take 0.5 to 2.5 GiB. The heavy ones share a pool
# of one per 4 GiB, so that scripts/build can run more compiles at once (one
# per 2.5 GiB free) without the heavy ones together running the machine out
# of memory. tov_heavy_compiles(TARGET) puts a target's compiles in it.
tov_memory_pool(tov_heavy 4096)
function(tov_heavy_compiles target)
  set_target_properties(${target} PROPERTIES JOB_POOL_COMPILE tov_heavy)
endfunction()

add_library(tov_options INTERFACE)
target_compile_options(tov_options INTERFACE -Wall -Wextra)
# The test build (scripts/test: address sanitizer with the tests) refuses a
# warning in the project's code; the system headers' warnings are not shown.
if(TOV_SANITIZE STREQUAL "address" AND TOV_TESTS AND NOT TOV_FUZZ)
  set(_werror_default ON)
else()
  set(_werror_default OFF)
endif()
option(TOV_WERROR "Warnings in the project's code fail the build" ${_werror_default})
if(TOV_WERROR)
  target_compile_options(tov_options INTERFACE -Werror)
endif()

# Unity builds: each target's sources compile in batches, one compiler run
# for several files, so the headers they share (Asio, the JSON library, the
# application object, gtest) are read once a batch instead of once a file.
# The test build compiles every source of the tree with the sanitizers and
# takes about a third of the processor time this way, and so does the
# release build (scripts/build turns it on for both; scripts/check-sources
# compiles every batched source alone). A source that cannot share a batch
# says so with SKIP_UNITY_BUILD_INCLUSION beside its target.
option(TOV_UNITY "Compile each target's sources in batches" ${_werror_default})
# Most of a batch's time goes to the templates its sources share (the
# standard library's, Asio's, the JSON library's, gtest's, the program's own
# types), compiled again for each batch: a batch twice as large compiles in
# about three quarters of the time of two, at about a third more memory.
# Every machine batches alike, whatever its cores: a user's build then
# compiles exactly the batches that CI compiled, and two file-local names
# that would meet only in another machine's batches cannot reach a user.
# The sizes suit a machine of two cores, where the build is most of the
# time; on many cores the application's batches are the longest chain.
set(TOV_UNITY_BATCH 32 CACHE STRING "Sources in one batch of a unity build")
# The test programs' sources compile with fewer checks than the code they
# test (below): a batch of 64 takes about 3.2 GB.
set(TOV_UNITY_TEST_BATCH 64 CACHE STRING "Sources in one batch of a test program's unity build")
# The application library's sources share most of what they read too (the
# application object, the toolkit, the painters): batches of 64 compile them
# in about 90% of the time that batches of 32 take, in about 3 GB each.
set(TOV_UNITY_APP_BATCH 64 CACHE STRING "Sources in one batch of the application library's unity build")
if(TOV_UNITY)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE ${TOV_UNITY_BATCH})
  # In a batch every source is a header of the batch's file: a type of one
  # source's anonymous namespace held by a named type would draw a warning.
  target_compile_options(tov_options INTERFACE -Wno-subobject-linkage)
endif()
# Every program links in most of the code, so the sanitizer builds' tests
# are large (their check-site records need millions of relocations): pack
# the relocations.
target_link_options(tov_options INTERFACE -Wl,-z,pack-relative-relocs)
# The debug information is compressed where it is kept for crash reports
# (the release build's split files). A sanitized program reads its own
# whenever it symbolizes a stack, which its leak check does at every exit
# that matches a suppression (fontconfig's, Mesa's): compressed, each such
# exit first inflated some 250 MB, a second of processor time and 400 MB of
# memory for each test shard, and the link spent more compressing it than
# writing it.
if(TOV_SANITIZE STREQUAL "none")
  target_link_options(tov_options INTERFACE -Wl,--compress-debug-sections=zlib)
endif()
# Those records are most of a sanitized program (600 of its 900 MB): placed
# at a fixed address they need no relocating at each start, which takes a
# sanitized program from over a second to half of one, and the tests start
# programs thousands of times. Released programs stay position-independent.
if(NOT TOV_SANITIZE STREQUAL "none")
  target_link_options(tov_options INTERFACE -no-pie)
endif()
# Release builds keep their debug information in split files (crash reports
# need the places of frames); the programs themselves ship without it. Line
# tables and the inlined calls (-g1) are all a crash report reads: without
# the variables' locations the optimiser's variable tracking is skipped.
if(CMAKE_BUILD_TYPE STREQUAL "Release")
  target_compile_options(tov_options INTERFACE -g1)
  # Each function and datum in a section of its own, and the link keeps only
  # the ones a program reaches: a batch holds many sources, and a program
  # that calls one function of it took all of their code. The command-line
  # mode is a quarter smaller so, and a whole `tolvane-cli get` peaks some
  # 3 MiB lower (a program's code counts in its resident memory as far as
  # its pages are read in around what runs).
  target_compile_options(tov_options INTERFACE -ffunction-sections -fdata-sections)
  target_link_options(tov_options INTERFACE -Wl,--gc-sections -Wl,-z,keep-text-section-prefix)
endif()
target_compile_definitions(tov_options INTERFACE
  BOOST_ASIO_NO_DEPRECATED
  SPDLOG_FMT_EXTERNAL)

if(TOV_SANITIZE STREQUAL "address")
  set(_san -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  # The tests' own sources (a target with TOV_TEST_CODE set) compile with
  # AddressSanitizer alone, its checks as calls: they were more than half of
  # the test build's processor time, and in a batch of them UBSan's checks
  # took about 40% of the compile and the inline address checks another
  # tenth. The code under test (every library, and every program the tests
  # start) keeps all of them; the test programs link UBSan's runtime for it.
  set(_san_test -fsanitize=address -fno-omit-frame-pointer
    --param=asan-instrumentation-with-call-threshold=0)
elseif(TOV_SANITIZE STREQUAL "thread")
  # -Wno-tsan: Asio's handler fences (std_fenced_block) draw a warning that
  # ThreadSanitizer ignores fences; the queues around them are mutex-guarded.
  set(_san -fsanitize=thread -fno-omit-frame-pointer -Wno-tsan)
elseif(NOT TOV_SANITIZE STREQUAL "none")
  message(FATAL_ERROR "TOV_SANITIZE must be none, address or thread")
endif()
if(_san_test)
  set(_is_test "$<BOOL:$<TARGET_PROPERTY:TOV_TEST_CODE>>")
  foreach(_flag ${_san})
    string(REPLACE "," "$<COMMA>" _flag "${_flag}")
    target_compile_options(tov_options INTERFACE "$<$<NOT:${_is_test}>:${_flag}>")
  endforeach()
  foreach(_flag ${_san_test})
    target_compile_options(tov_options INTERFACE "$<${_is_test}:${_flag}>")
  endforeach()
  target_link_options(tov_options INTERFACE ${_san})
elseif(_san)
  target_compile_options(tov_options INTERFACE ${_san})
  target_link_options(tov_options INTERFACE ${_san})
endif()

if(TOV_FUZZ)
  if(NOT TOV_SANITIZE STREQUAL "address")
    message(FATAL_ERROR "TOV_FUZZ needs TOV_SANITIZE=address")
  endif()
  if(TOV_TESTS)
    message(FATAL_ERROR "TOV_FUZZ builds the fuzz targets alone: set TOV_TESTS=OFF")
  endif()
  # NOTE: g++ has no inline 8-bit counters; its trace-pc calls reach
  # libFuzzer through tests/fuzz/coverage_shim.cpp.
  target_compile_options(tov_options INTERFACE -fsanitize-coverage=trace-pc,trace-cmp)
endif()
