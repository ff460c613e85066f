# cmake -P build_consumer.cmake with BUILD_DIR, SOURCE_DIR, CONSUMER_DIR, GENERATOR, MAKE_PROGRAM,
# CXX_COMPILER and BUILD_TYPE: installs BUILD_DIR into a fresh prefix, copies the consumer project
# out of the tree, configures and builds it against the prefix and runs it. Everything happens in
# one temporary folder outside both trees, removed when all went well and kept (its path
# printed) when a step failed.

foreach(var BUILD_DIR SOURCE_DIR CONSUMER_DIR GENERATOR CXX_COMPILER)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "consumer: ${var} is not given")
  endif()
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/../support/consumer_work.cmake)
consumer_work("consumer" zarvex-consumer)

consumer_step("cmake --install" ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}")
file(COPY "${CONSUMER_DIR}/" DESTINATION "${source}")
# The programs install too, and run from the prefix without the build tree.
consumer_step("the installed zarvex --version" "${prefix}/bin/zarvex" --version)
if(NOT step_output MATCHES "^zarvex [0-9]+\\.[0-9]+\\.[0-9]+")
  message(FATAL_ERROR "consumer: the installed zarvex printed '${step_output}' for --version")
endif()
consumer_step("the installed zarvex-service --version" "${prefix}/bin/zarvex-service" --version)

consumer_configure_args(configure_args "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
                        -DCMAKE_EXPORT_COMPILE_COMMANDS=ON)
consumer_step("configuring the consumer" ${CMAKE_COMMAND} ${configure_args})

file(STRINGS "${build}/CMakeCache.txt" package_dir REGEX "^Zarvex_DIR:")
string(REGEX REPLACE "^Zarvex_DIR:[A-Z]+=" "" package_dir "${package_dir}")
if(NOT package_dir STREQUAL "${prefix}/lib/cmake/Zarvex")
  message(FATAL_ERROR "consumer: the package came from '${package_dir}', not from the prefix "
                      "${prefix}; files kept in ${work}")
endif()

consumer_step("building the consumer" ${CMAKE_COMMAND} --build "${build}")

# An installed package that still pointed into this tree (an include folder, a library) would
# build here and break everywhere else: the consumer's compile and link lines name the prefix only.
file(GLOB_RECURSE build_files "${build}/compile_commands.json" "${build}/build.ninja"
     "${build}/*/link.txt" "${build}/*/flags.make")
foreach(file ${build_files})
  file(READ "${file}" text)
  foreach(tree "${SOURCE_DIR}/" "${BUILD_DIR}/")
    string(FIND "${text}" "${tree}" at)
    if(NOT at EQUAL -1)
      string(SUBSTRING "${text}" ${at} 200 context)
      message(FATAL_ERROR "consumer: ${file} names ${tree}, near: ${context}\nfiles kept in ${work}")
    endif()
  endforeach()
endforeach()

execute_process(COMMAND "${build}/zarvex_consumer" RESULT_VARIABLE result
                OUTPUT_VARIABLE output ERROR_VARIABLE output)
message("${output}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "consumer: the program failed (${result}); files kept in ${work}")
endif()
file(REMOVE_RECURSE "${work}")
