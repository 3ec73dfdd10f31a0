# tovra_add_library(NAME SOURCES ... [DEPS ...])
# A library of one area, compiled with the project's warnings. Headers are
# found from the source root (src/...) and from velk/include.
function(tovra_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${TOVRA_WARNINGS})
  target_include_directories(${name} PUBLIC
    ${PROJECT_SOURCE_DIR}/velk/include
    ${PROJECT_SOURCE_DIR}/src)
  if(ARG_DEPS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  endif()
endfunction()

# The host zones a date-dependent test program runs under besides UTC: a
# fiscal server's host may be in any of them, and none may change a date.
set(TOVRA_TEST_ZONES America/Sao_Paulo America/Manaus America/Noronha Asia/Tokyo)

# tovra_add_test(NAME SOURCES ... [DEPS ...] [LABEL unit|db|e2e] [ZONES])
# One GoogleTest program; every test in it is registered with ctest under the
# given label (unit by default). With ZONES the tests run at TZ=UTC and the
# whole program once more under each of TOVRA_TEST_ZONES (NAME@zone).
function(tovra_add_test name)
  cmake_parse_arguments(ARG "ZONES" "LABEL" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_LABEL)
    set(ARG_LABEL unit)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${TOVRA_WARNINGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gmock GTest::gtest_main)
  if(NOT ARG_ZONES)
    gtest_discover_tests(${name}
      PROPERTIES LABELS ${ARG_LABEL}
      DISCOVERY_TIMEOUT 60)
    return()
  endif()
  gtest_discover_tests(${name}
    PROPERTIES LABELS ${ARG_LABEL} ENVIRONMENT TZ=UTC
    DISCOVERY_TIMEOUT 60)
  foreach(zone IN LISTS TOVRA_TEST_ZONES)
    add_test(NAME ${name}@${zone} COMMAND ${name})
    set_tests_properties(${name}@${zone} PROPERTIES LABELS ${ARG_LABEL} ENVIRONMENT TZ=${zone})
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
endfunction()
