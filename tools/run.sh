#!/usr/bin/env bash
# Installs what is missing, builds every deliverable and starts the standalone program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/deps.sh"
"$root/tools/build.sh"
exec "${BUILD_DIR:-$root/build}/plugins/Marlock/Marlock_artefacts/Release/Standalone/marlock-standalone"
