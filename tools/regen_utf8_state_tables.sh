#!/usr/bin/env bash
# Regenerates the UTF-8 state tables in src/util/utf8/internal/ from the npm package
# unicode-7.0.0 0.7.5 (Unicode 7.0.0). Needs node and npm; the build itself never runs this.
# Afterwards `git diff --exit-code src/util/utf8/internal` shows that a rerun is byte-identical.
set -euo pipefail
cd "$(dirname "$0")/.."
cache=${UNICODE_7_DIR:-build/unicode-7.0.0}
package="$cache/node_modules/unicode-7.0.0"
if [ ! -f "$package/package.json" ]; then
  mkdir -p "$cache"
  npm install --prefix "$cache" --no-save --no-package-lock --ignore-scripts --no-audit \
    --no-fund unicode-7.0.0@0.7.5 >/dev/null
fi
node tools/gen_utf8_state_tables.js --data "$package" --out src/util/utf8/internal
