# Sourced by the scripts that build: configure and build a folder, saying in a few lines what is
# happening. Ninja's own lines go to BUILD_DIR/build.log; errors and warnings are shown whole.
# Usage: zarvex_build SOURCE_DIR BUILD_DIR "CMAKE_ARGS..." [TARGET...]

zarvex_build() {
  local source_dir=$1 build_dir=$2 cmake_args=$3
  shift 3
  local targets=()
  [ $# -gt 0 ] && targets=(--target "$@")
  echo "build: configuring $build_dir"
  mkdir -p "$build_dir"
  # shellcheck disable=SC2086 # the arguments are words on purpose
  if ! cmake -S "$source_dir" -B "$build_dir" -G Ninja $cmake_args >"$build_dir/configure.log" 2>&1; then
    cat "$build_dir/configure.log" >&2
    echo "build: configuring failed (the whole output is in $build_dir/configure.log)" >&2
    return 1
  fi
  echo "build: compiling with $(nproc) jobs (the compiler's lines go to $build_dir/build.log)"
  local status=0
  if cmake --build "$build_dir" --parallel "$(nproc)" "${targets[@]}" 2>&1 | tee "$build_dir/build.log" | awk '
    # "[N/M] ..." progress lines: one line per quarter of the way; anything else is shown whole.
    /^\[[0-9]+\/[0-9]+\] / {
      split(substr($1, 2, length($1) - 2), part, "/")
      quarter = int(part[1] * 4 / part[2])
      if (quarter > shown) { shown = quarter; printf "build: %d of %d steps\n", part[1], part[2]; fflush() }
      next
    }
    /^ninja: no work to do/ { print "build: up to date"; next }
    { print; fflush() }
  '; then
    return 0
  else
    status=${PIPESTATUS[0]}
  fi
  if [ "$status" -ne 0 ]; then
    echo "build: failed (the whole output is in $build_dir/build.log)" >&2
    return "$status"
  fi
}
