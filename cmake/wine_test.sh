#!/usr/bin/env bash
# wine_test.sh WINE PROGRAM [ARGUMENTS...]: runs one test program of the Windows tree under wine
# for ctest (the toolchain file makes it the emulator), and runs it again, at most twice, when
# wine itself failed rather than the program:
# - a start that failed inside wine: status 1 with no output but wine's own "failed to map the
#   shared user data" (about one start in 700 to 2,300 under load);
# - a program that printed GoogleTest's closing line and then did not end within 15 s (wine's
#   process exit hanging), and that failed no test: a failure printed is passed on, never run
#   again.
# Each retry is said on standard output ("wine_test: retry N of 2 ..."), which CI counts. Any other
# ending is the program's own, passed on as it is.
set -u
wine=$1
shift
log=$(mktemp)
trap 'rm -f "$log"' EXIT
closing='^\[==========\] [0-9]+ tests? from [0-9]+ test suites? ran\.'
start_failure='failed to map the shared user data'
for attempt in 1 2 3; do
  "$wine" "$@" >"$log" 2>&1 &
  pid=$!
  hung=false
  while kill -0 "$pid" 2>/dev/null; do
    if grep -Eq "$closing" "$log"; then
      for _ in $(seq 150); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
      done
      if kill -0 "$pid" 2>/dev/null; then
        hung=true
        kill -KILL "$pid" 2>/dev/null
      fi
      break
    fi
    sleep 0.2
  done
  wait "$pid" 2>/dev/null
  status=$?
  reason=
  if $hung && grep -q '^\[  FAILED  \]' "$log"; then
    cat "$log"
    echo "wine_test: $1 failed, and did not end within 15 s of its closing line"
    exit 1
  elif $hung; then
    reason="it printed its closing line and did not end within 15 s"
  elif [ "$status" -eq 1 ] && grep -q "$start_failure" "$log" &&
    ! grep -qv "$start_failure" "$log"; then
    reason="wine failed to start it (status 1, $(grep -c . "$log") line(s): $(head -c 200 "$log"))"
  fi
  if [ -z "$reason" ] || [ "$attempt" -eq 3 ]; then
    cat "$log"
    if [ -n "$reason" ]; then
      echo "wine_test: $1 failed inside wine after 2 retries: $reason"
      exit 1
    fi
    exit "$status"
  fi
  echo "wine_test: retry $attempt of 2 of $1: $reason"
done
