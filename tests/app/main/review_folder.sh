#!/usr/bin/env bash
# A review run (--self-test, --screenshot) builds its fixtures in a folder of its own: the data folder
# it is given keeps exactly the student's files, byte for byte, and gains none.
#   review_folder.sh QUILLORA_BINARY WORK_DIR
set -u
app="$1"; work="$2"
rm -rf "$work"; mkdir -p "$work/data/databases"
printf 'student school file' >"$work/data/databases/school.db"
printf '{"language":"it"}' >"$work/data/preferences.json"
listing() { (cd "$work/data" && find . -print0 | sort -z | xargs -0 -I{} sh -c 'if [ -f "{}" ]; then sha1sum "{}"; else echo "{}"; fi'); }
before="$(listing)"
failed=0
"$app" --self-test --data-dir "$work/data" >"$work/self-test.log" 2>&1 || { echo "self-test failed:"; cat "$work/self-test.log"; failed=1; }
"$app" --screenshot home-diary --settle 0 --data-dir "$work/data" --out "$work/shot.png" >"$work/shot.log" 2>&1 \
  || { echo "screenshot failed:"; cat "$work/shot.log"; failed=1; }
after="$(listing)"
if [ "$before" != "$after" ]; then
  echo "the data folder changed:"; diff <(echo "$before") <(echo "$after"); failed=1
fi
exit "$failed"
