#!/usr/bin/env bash
# Installs what is missing, builds, and starts the dialog.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh build run
scripts/build.sh build
echo "The dialog is not built yet; build/bin/ holds what there is."
