#!/usr/bin/env bash
# Checks a built package the way a distribution would: desktop-file-validate on its
# application entries, appstreamcli on its AppStream metadata, and lintian on the whole .deb
# (errors fail; warnings are shown). Exits non-zero when any check fails.
# Usage: scripts/check-package.sh DEB   (tools: scripts/install-deps.sh package)
set -euo pipefail
deb=${1:?usage: scripts/check-package.sh DEB}
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
dpkg-deb -x "$deb" "$tree"

failed=0
for f in "$tree"/usr/share/applications/*.desktop; do
  desktop-file-validate "$f" || { echo "check-package: desktop-file-validate failed: ${f#"$tree"}" >&2; failed=1; }
done
for f in "$tree"/usr/share/metainfo/*.xml; do
  appstreamcli validate --no-net "$f" >/dev/null ||
    { appstreamcli validate --no-net "$f" >&2 || true; echo "check-package: appstreamcli failed: ${f#"$tree"}" >&2; failed=1; }
done
# Why no display limit: every warning is listed, so new ones are seen.
lintian --tag-display-limit 0 "$deb" || { echo "check-package: lintian reported errors" >&2; failed=1; }
exit $failed
