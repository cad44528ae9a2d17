#!/usr/bin/env bash
# Runs one share of a long QtTest suite: its cases (each test function, or each data row of a
# function with rows) are dealt out in the suite's own order to SHARES shares, and this run takes
# those of share INDEX (0-based). A suite too long for one CTest test on a crowded machine thus runs
# as several tests side by side, each with room under its time-out, and together they run every case.
#
#   run_share.sh INDEX SHARES PROGRAM [ARGS...]      (PROGRAM ARGS is how the suite is started)
set -euo pipefail
index=$1
shares=$2
shift 2

cases=()
i=0
# QtTest's -datatags prints "Class function" for a function without rows and "Class function tag"
# for each row; a case is started by "function" or "function:tag".
listing=$("$@" -datatags)
while IFS= read -r line; do
  [ -n "$line" ] || continue
  rest=${line#* }
  function=${rest%% *}
  if [ "$rest" = "$function" ]; then
    case_name=$function
  else
    case_name="$function:${rest#* }"
  fi
  if [ $((i % shares)) -eq "$index" ]; then
    cases+=("$case_name")
  fi
  i=$((i + 1))
done <<< "$listing"

if [ "$i" -eq 0 ]; then
  echo "run_share: the suite lists no case" >&2
  exit 1
fi
if [ ${#cases[@]} -eq 0 ]; then
  echo "run_share: share $index of $shares holds no case (the suite has $i)"
  exit 0
fi
exec "$@" "${cases[@]}"
