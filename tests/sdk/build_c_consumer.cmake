# cmake -P build_c_consumer.cmake with BUILD_DIR, SOURCE_DIR, GENERATOR, MAKE_PROGRAM, C_COMPILER,
# BUILD_TYPE and either
# - CONSUMER_DIR: installs BUILD_DIR into a fresh prefix, then builds the plain C program of
#   CONSUMER_DIR against it twice, with CMake (find_package(Zarvex COMPONENTS sdk)) and with
#   pkg-config ("zarvex"), and runs both; or
# - EXAMPLE_DIR and CHECKER: installs, builds examples/stereo_cube (EXAMPLE_DIR) with CMake, runs
#   it headless for two screenshots of 960x540 at 210 dpi (the head facing the cube at 0.5 s of
#   the installed synthetic recording, and at 7 s, turned right by about 20 degrees), and has
#   CHECKER check their pixels.
# Everything happens in one temporary folder outside both trees, removed when all went well and
# kept (its path printed) when a step failed.

foreach(var BUILD_DIR SOURCE_DIR GENERATOR C_COMPILER)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "c consumer: ${var} is not given")
  endif()
endforeach()
if(NOT CONSUMER_DIR AND NOT (EXAMPLE_DIR AND CHECKER))
  message(FATAL_ERROR "c consumer: neither CONSUMER_DIR nor EXAMPLE_DIR and CHECKER are given")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/../support/consumer_work.cmake)
consumer_work("c consumer" zarvex-c-consumer)

consumer_step("cmake --install" ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}")
if(CONSUMER_DIR)
  file(COPY "${CONSUMER_DIR}/" DESTINATION "${source}")
else()
  file(COPY "${EXAMPLE_DIR}/" DESTINATION "${source}")
endif()

# With CMake.
consumer_configure_args(configure_args "-DCMAKE_C_COMPILER=${C_COMPILER}")
consumer_step("configuring the C consumer" ${CMAKE_COMMAND} ${configure_args})
consumer_step("building the C consumer" ${CMAKE_COMMAND} --build "${build}")

if(EXAMPLE_DIR)
  set(size --size 960x540 --dpi 210)
  consumer_step("stereo_cube facing the cube" "${build}/stereo_cube" --headless ${size}
    --seconds 0.5 --screenshot "${work}/start.png")
  message("${step_output}")
  consumer_step("stereo_cube after the turn" "${build}/stereo_cube" --headless ${size}
    --seconds 7 --screenshot "${work}/turned.png")
  message("${step_output}")
  consumer_step("checking the screenshots" "${CHECKER}" "${work}/start.png" "${work}/turned.png"
    960 540 210)
  message("${step_output}")
  file(GET_RUNTIME_DEPENDENCIES EXECUTABLES "${build}/stereo_cube"
       RESOLVED_DEPENDENCIES_VAR resolved UNRESOLVED_DEPENDENCIES_VAR unresolved
       PRE_INCLUDE_REGEXES "libzarvex" PRE_EXCLUDE_REGEXES ".*")
  if(NOT resolved MATCHES "^${prefix}/")
    message(FATAL_ERROR "c consumer: stereo_cube did not load the installed libzarvex "
                        "(${resolved}${unresolved}); files kept in ${work}")
  endif()
  file(REMOVE_RECURSE "${work}")
  return()
endif()
consumer_step("the C consumer built with CMake" "${build}/zarvex_c_consumer")
message("with CMake:\n${step_output}")

# With pkg-config, as a Makefile would: the flags it gives, nothing else of the package.
find_program(PKG_CONFIG pkg-config REQUIRED)
set(ENV{PKG_CONFIG_PATH} "${prefix}/lib/pkgconfig")
set(ENV{PKG_CONFIG_LIBDIR} "${prefix}/lib/pkgconfig")
consumer_step("pkg-config zarvex" ${PKG_CONFIG} --cflags --libs zarvex)
string(STRIP "${step_output}" flags)
separate_arguments(flags UNIX_COMMAND "${flags}")
consumer_step("compiling the C consumer with pkg-config's flags"
  ${C_COMPILER} -std=c11 -Wall -Wextra -Werror -pedantic "${source}/main.c" ${flags} -lm
  "-Wl,-rpath,${prefix}/lib" -o "${work}/zarvex_c_consumer_pc")
consumer_step("the C consumer built with pkg-config" "${work}/zarvex_c_consumer_pc")
message("with pkg-config:\n${step_output}")

# Both programs must have loaded the installed library, not the build tree's.
file(GET_RUNTIME_DEPENDENCIES EXECUTABLES "${work}/zarvex_c_consumer_pc" "${build}/zarvex_c_consumer"
     RESOLVED_DEPENDENCIES_VAR resolved UNRESOLVED_DEPENDENCIES_VAR unresolved
     PRE_INCLUDE_REGEXES "libzarvex" PRE_EXCLUDE_REGEXES ".*")
foreach(library ${resolved})
  string(FIND "${library}" "${BUILD_DIR}/" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "c consumer: linked ${library} from the build tree; files kept in ${work}")
  endif()
endforeach()
if(NOT resolved)
  message(FATAL_ERROR "c consumer: libzarvex is not among the programs' libraries (${unresolved})")
endif()
file(REMOVE_RECURSE "${work}")
