# Shared set-up of the tree benchmarks, sourced from the repository root with `build` set: checks
# the tools they use and builds zentavo-shrink there as a Release core build (configured on first
# use). Sets `shrink` to the program's path.
for tool in cjpeg /usr/bin/time; do
  command -v "$tool" >/dev/null ||
    { echo "$(basename "$0" .sh): $tool missing (scripts/install-deps.sh build bench)" >&2; exit 2; }
done

if [ ! -f "$build/CMakeCache.txt" ]; then
  generator=()
  command -v ninja >/dev/null && generator=(-G Ninja)
  cmake -S . -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DZENTAVO_CORE_ONLY=ON >/dev/null
fi
cmake --build "$build" -j 2 --target zentavo-shrink >/dev/null
shrink=$build/bin/zentavo-shrink
