# Shared build rules: warnings as errors everywhere, the sanitizer switch, the two helpers every
# folder uses to declare a library and its tests, and the install rules of the toolkit's package.

add_library(zarvex_options INTERFACE)
# The headers need C++20 (coroutines, concepts); a project using the installed toolkit gets it too.
target_compile_features(zarvex_options INTERFACE cxx_std_20)
# The warnings are our own build's rule; a project using the installed toolkit keeps its own.
target_compile_options(zarvex_options INTERFACE "$<BUILD_INTERFACE:-Wall;-Wextra;-Werror>")
# g++ 12 at -O3 warns of overlapping copies inside std::string's own concatenation (a false
# positive of the optimiser, not of our code), which -Werror would turn into a failed build.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(zarvex_options INTERFACE $<BUILD_INTERFACE:-Wno-restrict>)
endif()
# Includes are rooted at the project's root here and at include/zarvex in an installed copy.
target_include_directories(zarvex_options INTERFACE
  $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}> $<INSTALL_INTERFACE:include/zarvex>)
# The sanitizer flags stay in the installed copy too: its libraries are instrumented, so whatever
# links them must link the sanitizer runtimes.
if(ZARVEX_SANITIZE)
  target_compile_options(zarvex_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(zarvex_options INTERFACE -fsanitize=address,undefined)
endif()

# The project's version for the programs: "zarvex_version.h" declares it, generated from VERSION.
configure_file(${CMAKE_CURRENT_LIST_DIR}/zarvex_version.h.in
  ${CMAKE_BINARY_DIR}/generated/zarvex_version.h @ONLY)
add_library(zarvex_version INTERFACE)
target_include_directories(zarvex_version INTERFACE $<BUILD_INTERFACE:${CMAKE_BINARY_DIR}/generated>)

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

# The folders whose libraries make the installable toolkit: the engine layer, the bindings, the
# simulated phone and the three layers another program builds on (the rig, the interaction
# layer, the platform client). The experience, its content, the reference service and the apps
# stay out: they are this project's product, not its toolkit. sdk is the C API's shared library
# (Zarvex::sdk) over the rig's and the interaction's engine-free cores.
set(ZARVEX_PACKAGE_FOLDERS engine bindings sim vr interaction platform sdk)

# Every folder added to the build below `dir`, `dir` included.
function(zarvex_collect_folders dir out)
  set(found ${dir})
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    zarvex_collect_folders(${sub} below)
    list(APPEND found ${below})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Installs the headers of a library folder under include/zarvex with their project-rooted paths:
# the folder's own and those of its subfolders that are no build folder of their own (those
# install with their own libraries, or not at all).
function(zarvex_install_headers dir)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${dir})
  file(GLOB_RECURSE own_builds RELATIVE ${dir} ${dir}/*/CMakeLists.txt)
  list(TRANSFORM own_builds REPLACE "/CMakeLists.txt$" "/")
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE ${dir} ${dir}/*.h)
  set(subs "")
  foreach(header ${headers})
    set(skip FALSE)
    foreach(own ${own_builds})
      string(FIND "${header}" "${own}" at)
      if(at EQUAL 0)
        set(skip TRUE)
      endif()
    endforeach()
    if(NOT skip)
      get_filename_component(sub "${header}" DIRECTORY)
      if(sub STREQUAL "")
        set(sub .)
      endif()
      string(MAKE_C_IDENTIFIER "files_${sub}" files)
      list(APPEND ${files} ${dir}/${header})
      list(APPEND subs "${sub}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES subs)
  foreach(sub IN LISTS subs)
    string(MAKE_C_IDENTIFIER "files_${sub}" files)
    cmake_path(APPEND rel ${sub} OUTPUT_VARIABLE destination)
    cmake_path(NORMAL_PATH destination)
    install(FILES ${${files}} DESTINATION include/zarvex/${destination})
  endforeach()
endfunction()

# The package config's lines that find what the installed libraries link: find_dependency for an
# imported target of a CMake package (OpenSSL::Crypto: OpenSSL) and pkg_check_modules, with the
# modules the build asked for, for a pkg-config target (PkgConfig::CURL). Static libraries pass
# even their private links on, so both kinds of link are read.
function(zarvex_package_dependencies libraries out)
  set(packages "")
  set(pkg_prefixes "")
  foreach(lib ${libraries})
    get_target_property(links ${lib} LINK_LIBRARIES)
    get_target_property(interface_links ${lib} INTERFACE_LINK_LIBRARIES)
    string(REGEX MATCHALL "[A-Za-z0-9_.+-]+::[A-Za-z0-9_.+-]+" names "${links};${interface_links}")
    foreach(name ${names})
      string(REGEX REPLACE "::.*" "" namespace ${name})
      string(REGEX REPLACE ".*::" "" member ${name})
      if(namespace STREQUAL "PkgConfig")
        list(APPEND pkg_prefixes ${member})
      elseif(NOT namespace STREQUAL "Zarvex")
        list(APPEND packages ${namespace})
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES packages)
  list(REMOVE_DUPLICATES pkg_prefixes)
  list(SORT packages)
  list(SORT pkg_prefixes)

  set(text "")
  foreach(package ${packages})
    string(APPEND text "find_dependency(${package})\n")
  endforeach()
  if(pkg_prefixes)
    string(APPEND text "find_dependency(PkgConfig)\n")
  endif()
  foreach(prefix ${pkg_prefixes})
    # pkg_check_modules keeps the arguments of each prefix in the cache; the modules are what
    # remains without its keywords.
    set(modules "$CACHE{__pkg_config_arguments_${prefix}}")
    list(REMOVE_ITEM modules REQUIRED QUIET NO_CMAKE_PATH NO_CMAKE_ENVIRONMENT_PATH IMPORTED_TARGET
         GLOBAL)
    if(NOT modules)
      message(FATAL_ERROR "The toolkit links PkgConfig::${prefix}, but its pkg-config modules "
                          "are unknown: make it with pkg_check_modules(${prefix} ... IMPORTED_TARGET ...)")
    endif()
    list(JOIN modules " " modules_text)
    string(APPEND text "_zarvex_pkg_config(${prefix} ${modules_text})\n")
  endforeach()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# zarvex_install_package(): `cmake --install` puts the toolkit's libraries in <prefix>/lib, their
# headers in <prefix>/include/zarvex (so "vr/vr_camera.h" includes as in this tree), the shaders
# the renderer loads in <prefix>/share/zarvex/shaders, and the CMake package Zarvex in
# <prefix>/lib/cmake/Zarvex: find_package(Zarvex [COMPONENTS vr interaction ...]) gives the
# targets Zarvex::<library without "zarvex_">, e.g. Zarvex::vr, Zarvex::interaction,
# Zarvex::platform, Zarvex::sim and the shared Zarvex::ling_sensors. Call it once every folder is
# configured (a deferred call), when each library's links are complete.
function(zarvex_install_package)
  include(CMakePackageConfigHelpers)
  zarvex_collect_folders(${CMAKE_SOURCE_DIR} folders)
  set(libraries "")
  foreach(dir ${folders})
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${dir})
    string(REGEX REPLACE "/.*" "" top "${rel}")
    if(NOT top IN_LIST ZARVEX_PACKAGE_FOLDERS)
      continue()
    endif()
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    set(folder_libraries "")
    foreach(target ${targets})
      get_target_property(type ${target} TYPE)
      if(type MATCHES "^(STATIC|SHARED|INTERFACE)_LIBRARY$")
        list(APPEND folder_libraries ${target})
      endif()
    endforeach()
    if(folder_libraries)
      list(APPEND libraries ${folder_libraries})
      zarvex_install_headers(${dir})
    endif()
  endforeach()
  if(NOT libraries)
    return()
  endif()

  foreach(lib ${libraries} zarvex_options)
    string(REGEX REPLACE "^zarvex_" "" export_name ${lib})
    set_target_properties(${lib} PROPERTIES EXPORT_NAME ${export_name})
  endforeach()
  install(TARGETS ${libraries} zarvex_options EXPORT ZarvexTargets
    ARCHIVE DESTINATION lib
    LIBRARY DESTINATION lib)
  install(EXPORT ZarvexTargets NAMESPACE Zarvex:: DESTINATION lib/cmake/Zarvex)

  # The renderer finds shaders by name in a folder; the installed copy of that folder is where a
  # program points the renderer when the source tree is not at hand.
  if(TARGET zarvex_render)
    get_target_property(render_definitions zarvex_render COMPILE_DEFINITIONS)
    if(render_definitions MATCHES "ZARVEX_SHADER_FOLDER=\"([^\"]+)\"")
      install(DIRECTORY ${CMAKE_MATCH_1}/ DESTINATION share/zarvex/shaders
        FILES_MATCHING PATTERN "*.shader")
    endif()
  endif()
  set(ZARVEX_SHADER_INSTALL_DIR share/zarvex/shaders)

  zarvex_package_dependencies("${libraries}" ZARVEX_PACKAGE_DEPENDENCIES)
  configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/ZarvexConfig.cmake.in
    ${CMAKE_BINARY_DIR}/cmake/ZarvexConfig.cmake
    INSTALL_DESTINATION lib/cmake/Zarvex
    PATH_VARS ZARVEX_SHADER_INSTALL_DIR)
  # A release keeps its interfaces within one major version, so find_package(Zarvex 1.0) takes
  # any 1.x at or above 1.0.
  write_basic_package_version_file(${CMAKE_BINARY_DIR}/cmake/ZarvexConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES ${CMAKE_BINARY_DIR}/cmake/ZarvexConfig.cmake
    ${CMAKE_BINARY_DIR}/cmake/ZarvexConfigVersion.cmake DESTINATION lib/cmake/Zarvex)
endfunction()

# zarvex_write_target_map(): writes <build>/target_map.txt for scripts/check-layers, one line per
# target of the build: name, type, source folder, sources, links, interface links, the targets it
# depends on by add_dependencies (tab apart, lists with ";"). Call it once every folder is configured (a deferred call).
function(zarvex_write_target_map)
  zarvex_collect_folders(${CMAKE_SOURCE_DIR} folders)
  set(text "")
  foreach(dir ${folders})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
      get_target_property(type ${target} TYPE)
      if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY|INTERFACE_LIBRARY|EXECUTABLE)$")
        continue()
      endif()
      set(line "${target}\t${type}\t${dir}")
      foreach(property SOURCES LINK_LIBRARIES INTERFACE_LINK_LIBRARIES MANUALLY_ADDED_DEPENDENCIES)
        get_target_property(value ${target} ${property})
        if(NOT value)
          set(value "")
        endif()
        string(APPEND line "\t${value}")
      endforeach()
      string(APPEND text "${line}\n")
    endforeach()
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/target_map.txt "${text}")
endfunction()
