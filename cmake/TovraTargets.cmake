# tovra_add_library(NAME SOURCES ... [DEPS ...] [PCH target])
# A library of one area, compiled with the project's warnings. Headers are
# found from the source root (src/...) and from velk/include. A library under
# src/ takes the libraries' precompiled header, or PCH's when that target
# exists.
function(tovra_add_library name)
  cmake_parse_arguments(ARG "" "PCH" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${TOVRA_WARNINGS})
  target_include_directories(${name} PUBLIC
    ${PROJECT_SOURCE_DIR}/velk/include
    ${PROJECT_SOURCE_DIR}/src)
  if(ARG_DEPS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  endif()
  if(TARGET tovra_pch AND CMAKE_CURRENT_SOURCE_DIR MATCHES "^${PROJECT_SOURCE_DIR}/src(/|$)")
    if(ARG_PCH AND TARGET ${ARG_PCH})
      tovra_reuse_pch(${name} ${ARG_PCH})
    else()
      tovra_reuse_pch(${name} tovra_pch)
    endif()
  endif()
  if(TOVRA_UNITY_LIBRARIES)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON
      UNITY_BUILD_BATCH_SIZE ${TOVRA_UNITY_BATCH})
  endif()
endfunction()

# tovra_reuse_pch(NAME PCH)
# NAME compiles with the precompiled header of the target PCH. GCC takes the
# header only when it was made with the same code-generation flags and the
# macros it reads; Qt's core target (-fPIC, QT_CORE_LIB, QT_NO_DEBUG) is on
# both, so a header that does not fit is a -Winvalid-pch warning, never a
# silent fallback. ccache caches such compiles once told that the header's
# macros and time stamps are part of its hash (and, with GCC, given
# -fpch-preprocess): no source here reads __DATE__ or __TIME__. The locale
# stays out of the hash, as for every compile.
function(tovra_reuse_pch name pch)
  target_link_libraries(${name} PRIVATE Qt5::Core)
  target_precompile_headers(${name} REUSE_FROM ${pch})
  tovra_cache_pch(${name})
endfunction()

# tovra_cache_pch(NAME)
# What a target that makes or uses a precompiled header needs besides: Qt's
# lower-case keywords (emit, signals, slots, foreach) stay undefined, as a
# source that never included Qt itself may use those names; and the compiler
# cache.
function(tovra_cache_pch name)
  target_compile_definitions(${name} PRIVATE QT_NO_KEYWORDS)
  if(CCACHE_PROGRAM)
    target_compile_options(${name} PRIVATE -fpch-preprocess)
    set_target_properties(${name} PROPERTIES CXX_COMPILER_LAUNCHER
      "${CMAKE_COMMAND};-E;env;CCACHE_SLOPPINESS=${TOVRA_CCACHE_SLOPPINESS},pch_defines,time_macros;${CCACHE_PROGRAM}")
  endif()
endfunction()

# tovra_add_pch(NAME DESCRIPTION text HEADERS ... [DEPS ...])
# A precompiled header of HEADERS, made by an object library of one empty
# source (its comment DESCRIPTION), with the project's warnings and Qt's core
# (and DEPS) to find them; other targets take it with tovra_reuse_pch.
function(tovra_add_pch name)
  cmake_parse_arguments(ARG "" "DESCRIPTION" "HEADERS;DEPS" ${ARGN})
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/pch/${name}.cpp CONTENT "// ${ARG_DESCRIPTION}\n")
  add_library(${name} OBJECT ${PROJECT_BINARY_DIR}/pch/${name}.cpp)
  target_compile_options(${name} PRIVATE ${TOVRA_WARNINGS})
  target_link_libraries(${name} PRIVATE Qt5::Core ${ARG_DEPS})
  target_precompile_headers(${name} PRIVATE ${ARG_HEADERS})
  tovra_cache_pch(${name})
endfunction()

# A test program's own sources compile at -O1 in the optimised builds: a
# fifth less compile time than -O2 (they are most of the build), and the
# test bodies need no more. What they test, the shared fixtures and the SEFAZ
# double keep the build's own level, as they run the loads. The test
# programs reuse the precompiled header made at -O2, which GCC takes.
set(TOVRA_TEST_OPTIMIZATION $<$<CONFIG:RelWithDebInfo,Release>:-O1>)

# The host zones a date-dependent test program runs under besides UTC: a
# fiscal server's host may be in any of them, and none may change a date.
set(TOVRA_TEST_ZONES America/Sao_Paulo America/Manaus America/Noronha Asia/Tokyo)

# tovra_add_test(NAME SOURCES ... [DEPS ...] [LABEL unit|db|e2e] [ZONES]
#                [ZONES_FILTER gtest-filter] [UNITY] [LOCK resource]
#                [GROUPS resource-groups])
# One GoogleTest program; every test in it is registered with ctest under the
# given label (unit by default). With ZONES the tests run at TZ=UTC and the
# whole program once more under each of TOVRA_TEST_ZONES (NAME@zone); with
# ZONES_FILTER only the tests it selects run under the other zones, so that a
# program with a few date-dependent tests does not run whole five times. With
# UNITY, or when NAME is in TOVRA_UNITY_TESTS, its sources are compiled as
# one unit, which parses the headers they share once; only for programs
# whose sources define no file-local name twice. With LOCK its tests hold
# that ctest resource (RESOURCE_LOCK): no two tests that name it run at once.
# With GROUPS each of its tests takes those slots of ctest's resources
# (RESOURCE_GROUPS, e.g. galera:1), which the resource file scripts/test
# hands ctest bounds; a ctest run without such a file ignores them. With
# APART_FILTER the tests it selects (a gtest filter, not with ZONES) run
# alone (RUN_SERIAL), before the others: tests of timing that processors
# saturated by the tests beside them would not keep.
function(tovra_add_test name)
  cmake_parse_arguments(ARG "ZONES;UNITY" "LABEL;ZONES_FILTER;LOCK;GROUPS;APART_FILTER" "SOURCES;DEPS" ${ARGN})
  if(ARG_ZONES_FILTER)
    set(ARG_ZONES ON)
    set(zone_args "--gtest_filter=${ARG_ZONES_FILTER}")
  else()
    set(zone_args "")
  endif()
  if(NOT ARG_LABEL)
    set(ARG_LABEL unit)
  endif()
  set(lock_args)
  if(ARG_LOCK)
    set(lock_args RESOURCE_LOCK ${ARG_LOCK})
  endif()
  if(ARG_GROUPS)
    list(APPEND lock_args RESOURCE_GROUPS ${ARG_GROUPS})
  endif()
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_UNITY OR name IN_LIST TOVRA_UNITY_TESTS)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
  endif()
  target_compile_options(${name} PRIVATE ${TOVRA_WARNINGS} ${TOVRA_TEST_OPTIMIZATION})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gmock GTest::gtest_main)
  if(TARGET tovra_test_pch)
    # A program that links the gRPC servers, the generated code or the tests'
    # gRPC client speaks gRPC: it takes the header with gRPC's and the stubs.
    set(pch tovra_test_pch)
    if(TARGET tovra_grpc_test_pch
       AND ARG_DEPS MATCHES "(^|[;,])(tovra_grpc|tovra_grpc_proto|tovra_test_grpc_client)([;>]|$)")
      set(pch tovra_grpc_test_pch)
    endif()
    tovra_reuse_pch(${name} ${pch})
    tovra_skip_test_pch(${ARG_SOURCES})
  endif()
  if(ARG_APART_FILTER)
    if(ARG_ZONES)
      message(FATAL_ERROR "tovra_add_test(${name}): APART_FILTER does not go with ZONES")
    endif()
    gtest_discover_tests(${name}
      TEST_FILTER "-${ARG_APART_FILTER}"
      PROPERTIES LABELS ${ARG_LABEL} ${lock_args}
      DISCOVERY_TIMEOUT 60)
    gtest_discover_tests(${name}
      TEST_FILTER "${ARG_APART_FILTER}"
      PROPERTIES LABELS ${ARG_LABEL} ${lock_args} RUN_SERIAL TRUE COST 10000
      DISCOVERY_TIMEOUT 60)
    return()
  endif()
  if(NOT ARG_ZONES)
    gtest_discover_tests(${name}
      PROPERTIES LABELS ${ARG_LABEL} ${lock_args}
      DISCOVERY_TIMEOUT 60)
    return()
  endif()
  gtest_discover_tests(${name}
    PROPERTIES LABELS ${ARG_LABEL} ENVIRONMENT TZ=UTC ${lock_args}
    DISCOVERY_TIMEOUT 60)
  foreach(zone IN LISTS TOVRA_TEST_ZONES)
    add_test(NAME ${name}@${zone} COMMAND ${name} ${zone_args})
    set_tests_properties(${name}@${zone} PROPERTIES LABELS ${ARG_LABEL} ENVIRONMENT TZ=${zone} ${lock_args})
  endforeach()
endfunction()

# tovra_add_test_fixture(NAME SOURCES ... [DEPS ...])
# Sources several test programs share (a test world, example documents),
# compiled once as an object library. A program that links it gets its
# objects as if they were its own sources, static initialisers included,
# and its DEPS as its own.
function(tovra_add_test_fixture name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} OBJECT ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${TOVRA_WARNINGS})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  if(TARGET tovra_test_pch)
    target_link_libraries(${name} PRIVATE GTest::gmock)
    tovra_reuse_pch(${name} tovra_test_pch)
    tovra_skip_test_pch(${ARG_SOURCES})
  endif()
endfunction()

# tovra_skip_test_pch(SOURCES ...)
# The sources among SOURCES that TOVRA_TESTS_WITHOUT_PCH names (paths under
# tests/) compile alone and without the precompiled header: GCC 12 flags
# their string concatenations falsely (-Warray-bounds) under it.
function(tovra_skip_test_pch)
  foreach(source IN LISTS ARGN)
    cmake_path(ABSOLUTE_PATH source NORMALIZE OUTPUT_VARIABLE path)
    cmake_path(RELATIVE_PATH path BASE_DIRECTORY ${PROJECT_SOURCE_DIR}/tests)
    if(path IN_LIST TOVRA_TESTS_WITHOUT_PCH)
      set_source_files_properties(${source} PROPERTIES
        SKIP_PRECOMPILE_HEADERS ON SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()
