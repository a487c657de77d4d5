#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh build package windows
scripts/build.sh build
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure -j "$(nproc)"
# The Debian package (Release, in build-package/), checked by the distribution's validators.
deb=$(scripts/package.sh)
scripts/check-package.sh "$deb"
# The core tests again under AddressSanitizer + UndefinedBehaviorSanitizer, then a short
# fixed-time fuzz run of the conversion (clang, libFuzzer).
scripts/test-sanitizers.sh
scripts/test-fuzz.sh 45
# The core, the command line and their tests cross-built for Windows and run under Wine (the
# Windows cases and the comparison of copies with the Linux build included).
scripts/build-windows.sh build-windows
# Wine now and then fails to start a program when the machine is busy (the program never runs,
# nothing is printed): a test that fails so gets one more try.
ctest --test-dir build-windows --output-on-failure -j "$(nproc)" --repeat until-pass:2
