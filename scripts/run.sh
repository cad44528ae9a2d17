#!/usr/bin/env bash
# Installs what is missing, builds the app and starts it. Without a display the app runs under
# Xvfb, after a screenshot of its first screen has been saved.
# Extra arguments go to the app (for example --data-dir DIR).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset dev >/dev/null
cmake --build --preset dev

app=build/dev/bin/quillora
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$app" "$@"
fi

shot="$PWD/build/screenshots/first-screen.png"
mkdir -p "$(dirname "$shot")"
xvfb-run -a -s "-screen 0 1280x1024x24" "$app" "$@" --screenshot app --out "$shot"
echo "No display: the first screen was saved to $shot"
echo "Starting the app under Xvfb (Ctrl+C to stop)."
exec xvfb-run -a -s "-screen 0 1280x1024x24" "$app" "$@"
