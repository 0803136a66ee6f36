# Sourced by the scripts: `pv_stage NAME command...` runs the command and
# prints its wall time and the CPU time of it and its children.
pv_stage() {
  local name="$1"
  shift
  local TIMEFORMAT="stage $name: %1R s wall, %1U s user + %1S s sys"
  time "$@"
}
