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

# tovra_add_test(NAME SOURCES ... [DEPS ...] [LABEL unit|db|e2e])
# One GoogleTest program; every test in it is registered with ctest under the
# given label (unit by default).
function(tovra_add_test name)
  cmake_parse_arguments(ARG "" "LABEL" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_LABEL)
    set(ARG_LABEL unit)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${TOVRA_WARNINGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name}
    PROPERTIES LABELS ${ARG_LABEL}
    DISCOVERY_TIMEOUT 60)
endfunction()
