# Sourced by the benchmark scripts: now prints the wall time in microseconds, read without
# starting a process when bash has EPOCHREALTIME.
now() {
  if [[ -n ${EPOCHREALTIME:-} ]]; then
    local t=${EPOCHREALTIME/[.,]/}
    echo "$t"
  else
    echo $(($(date +%s%N) / 1000))
  fi
}
