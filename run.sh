#!/usr/bin/env bash
# Installs what is missing, builds, and starts the dialog (needs a desktop session).
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh build run
scripts/build.sh build
exec build/bin/ZentavoImageDecode "$@"
