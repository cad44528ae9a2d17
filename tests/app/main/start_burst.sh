#!/usr/bin/env bash
# Starts the app many times at once on a page whose pictures decode on loader threads, the way a
# busy machine starts it: every start must render its first frame. A start that picked its graphics
# backend off the UI thread aborted here about once in forty runs.
#   start_burst.sh QUILLORA_BINARY WORK_DIR [COUNT]
set -u
app="$1"; work="$2"; count="${3:-12}"
rm -rf "$work"; mkdir -p "$work"
pids=()
for i in $(seq 1 "$count"); do
  "$app" --screenshot dialog-mascot --settle 0 --data-dir "$work/data-$i" --out "$work/shot-$i.png" \
    >"$work/log-$i.txt" 2>&1 &
  pids+=("$!")
done
failed=0
for i in "${!pids[@]}"; do
  if ! wait "${pids[$i]}"; then
    failed=$((failed + 1))
    echo "start $((i + 1)) failed:"; cat "$work/log-$((i + 1)).txt"
  fi
done
echo "$((count - failed)) of $count starts rendered their first frame"
[ "$failed" -eq 0 ]
