#!/usr/bin/env bash
# Installs what is missing, builds the dialog (only it: ./test.sh builds the tests), and starts
# it (needs a desktop session). Arguments go to the program: [--max-side TEXT] [PATH...].
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh build run
BUILD_TARGETS=ZentavoImageDecode scripts/build.sh build
exec build/bin/ZentavoImageDecode "$@"
