# Included by the cmake -P scripts that build a program of another project against an installed
# copy of this one (tests/consumer, tests/sdk). consumer_work(LABEL NAME) makes one fresh folder
# `work` in the system's temporary folder (TMPDIR, else /tmp), named NAME-<random>, with the
# paths `prefix`, `source` and `build` inside it; consumer_step(STEP COMMAND...) runs a command
# and, when it fails, stops the script with LABEL, the step's name, its output and the kept
# folder. A step's output is left in `step_output`. consumer_configure_args(VAR ARGS...) sets VAR
# to the arguments that configure `source` into `build` against the package in `prefix`, with
# this tree's generator, make program and build type, and ARGS (the compiler, ...) added.

macro(consumer_work label name)
  set(consumer_label "${label}")
  set(temp_root "$ENV{TMPDIR}")
  if(temp_root STREQUAL "" OR NOT IS_DIRECTORY "${temp_root}")
    set(temp_root /tmp)
  endif()
  string(RANDOM LENGTH 12 ALPHABET "abcdefghijklmnopqrstuvwxyz0123456789" tag)
  set(work "${temp_root}/${name}-${tag}")
  while(EXISTS "${work}")
    string(RANDOM LENGTH 12 ALPHABET "abcdefghijklmnopqrstuvwxyz0123456789" tag)
    set(work "${temp_root}/${name}-${tag}")
  endwhile()
  set(prefix "${work}/prefix")
  set(source "${work}/source")
  set(build "${work}/build")
  file(MAKE_DIRECTORY "${work}")
endmacro()

function(consumer_step name)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output
                  ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR
            "${consumer_label}: ${name} failed (${result}), files kept in ${work}:\n${output}")
  endif()
  set(step_output "${output}" PARENT_SCOPE)
endfunction()

macro(consumer_configure_args var)
  set(${var} -S "${source}" -B "${build}" -G "${GENERATOR}" "-DCMAKE_PREFIX_PATH=${prefix}"
      -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF ${ARGN})
  if(MAKE_PROGRAM)
    list(APPEND ${var} "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}")
  endif()
  if(BUILD_TYPE)
    list(APPEND ${var} "-DCMAKE_BUILD_TYPE=${BUILD_TYPE}")
  endif()
endmacro()
