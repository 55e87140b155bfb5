#!/usr/bin/env bash
# Installs what the builds and tests need on Debian 12, only what is missing.
# Usage: scripts/install-deps.sh [host|fuzz|all|bench]   (default: all; fuzz:
# host and the fuzzers' compiler; bench: all and what scripts/bench.sh needs
# besides)
set -euo pipefail

want=${1:-all}

# The host benchmark runs GLEW and libepoxy on a GLX context under Xvfb;
# khronos-api is the registry the complete table is generated from;
# python3-yaml reads the release workflow for its test.
host_pkgs=(cmake ninja-build g++ python3 python3-yaml googletest libgtest-dev libgl-dev khronos-api
           libbenchmark-dev libglew-dev libepoxy-dev libx11-dev
           xvfb xauth libgl1-mesa-dri libglx-mesa0 libgl1)
fuzz_pkgs=(clang-15 libfuzzer-15-dev llvm-15)
# LLVM: Brisel.lib (llvm-dlltool), the MSVC-mode consumers (clang, lld-link)
# and the win64-clang preset; pkgconf for the bundle's pkg-config file.
cross_pkgs=(g++-mingw-w64-i686 g++-mingw-w64-x86-64 libstb-dev llvm-15 clang-15 lld-15 pkgconf)
wine_pkgs=(wine wine64 wine32:i386
           libgl1-mesa-dri:i386 libglx-mesa0:i386 libgl1:i386)
# python3-glad: glad 2's generator, whose --debug loader the checking mode is timed against.
bench_pkgs=(valgrind python3-glad)

pkgs=("${host_pkgs[@]}")
case "$want" in
  host) ;;
  fuzz) pkgs+=("${fuzz_pkgs[@]}") ;;
  all) pkgs+=("${fuzz_pkgs[@]}" "${cross_pkgs[@]}" "${wine_pkgs[@]}") ;;
  bench) pkgs+=("${fuzz_pkgs[@]}" "${cross_pkgs[@]}" "${wine_pkgs[@]}" "${bench_pkgs[@]}") ;;
  *) echo "usage: install-deps.sh [host|fuzz|all|bench]" >&2; exit 2 ;;
esac

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"
  elif command -v sudo >/dev/null 2>&1; then sudo "$@"
  else echo "install-deps: need root or sudo to install: ${missing[*]}" >&2; exit 1
  fi
}

missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "install-deps: installing ${missing[*]}"
if { [ "$want" = all ] || [ "$want" = bench ]; } && ! dpkg --print-foreign-architectures | grep -qx i386; then
  as_root dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
as_root apt-get update -qq
as_root apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
