# Sourced by sanitize.sh and fuzz.sh, which share one build tree: Clang with
# AddressSanitizer, UndefinedBehaviorSanitizer and the coverage that libFuzzer
# needs, so the libraries are compiled once for the tests and the fuzzers.
bash "$ROOT/scripts/setup.sh" >/dev/null
. "$ROOT/scripts/ccache_env.sh"
PV_SANITIZER_DIR="${PV_SANITIZE_BUILD_DIR:-$ROOT/build-sanitize}"
# Unity batches four times the normal tree's: unoptimised, Clang parses the
# headers and generates the inline code once a batch, and a cold build of the
# tree took a fifth less at 24 than at 12 and a tenth less again at 48 (GCC's
# optimiser in the normal tree gains nothing past 12).
PV_SANITIZER_BATCH_SIZE=48
# pv_build_sanitizer_tree [TARGET...]: configures and builds (everything by default).
pv_build_sanitizer_tree() {
  cmake -S "$ROOT" -B "$PV_SANITIZER_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
        -DPV_SANITIZE=ON -DPV_BUILD_BENCHMARKS=OFF \
        -DPV_UNITY_BATCH_SIZE="$PV_SANITIZER_BATCH_SIZE" >/dev/null
  local targets=()
  for t in "$@"; do targets+=(--target "$t"); done
  cmake --build "$PV_SANITIZER_DIR" "${targets[@]}"
}
