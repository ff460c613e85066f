# Shared build rules: warnings as errors everywhere, the sanitizer switch, and the two helpers
# every folder uses to declare a library and its tests.

add_library(zarvex_options INTERFACE)
target_compile_options(zarvex_options INTERFACE -Wall -Wextra -Werror)
# g++ 12 at -O3 warns of overlapping copies inside std::string's own concatenation (a false
# positive of the optimiser, not of our code), which -Werror would turn into a failed build.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(zarvex_options INTERFACE -Wno-restrict)
endif()
target_include_directories(zarvex_options INTERFACE ${CMAKE_SOURCE_DIR})
if(ZARVEX_SANITIZE)
  target_compile_options(zarvex_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(zarvex_options INTERFACE -fsanitize=address,undefined)
endif()

# zarvex_library(NAME SOURCES... [LIBS ...]): a static library of one layer's folder.
function(zarvex_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC zarvex_options ${ARG_LIBS})
endfunction()

# zarvex_test(NAME SOURCES... [LIBS ...]): one GoogleTest executable, each test case registered
# with CTest on its own so a failure names the behaviour that broke.
function(zarvex_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE zarvex_options GTest::gtest GTest::gtest_main GTest::gmock ${ARG_LIBS})
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "ZARVEX_SHARED_DATA=${CMAKE_SOURCE_DIR}/../shared/data")
endfunction()
