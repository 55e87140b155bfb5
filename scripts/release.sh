#!/usr/bin/env bash
# Builds both Windows presets and writes the release bundle,
# dist/brisel-<version>-windows.zip, with its .sha256 beside it.
#
#   scripts/release.sh [--build-root DIR] [--out DIR]
#   scripts/release.sh --check-tag
#
# --check-tag checks the tag alone and builds nothing, so that a release
# refuses a wrong tag before its tests run.
# The presets build in DIR/win32 and DIR/win64 (default build/, the trees the
# test command uses too). From the same sources the zip is the same, byte for
# byte; its entries are dated by SOURCE_DATE_EPOCH, or else the last commit
# where git is installed, or else 1980-01-01. On a version tag's run in CI the
# tag must be v<version>.
set -uo pipefail
cd "$(dirname "$0")/.."

build_root=build
out=dist
check_tag_only=
while [ $# -gt 0 ]; do
  case "$1" in
    --build-root) build_root=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --check-tag) check_tag_only=1; shift ;;
    *) echo "usage: release.sh [--build-root DIR] [--out DIR] | --check-tag" >&2; exit 2 ;;
  esac
done

# On a version tag's run in CI (GitHub sets GITHUB_REF_TYPE and
# GITHUB_REF_NAME), the tag must name the version the sources build.
version=$(sed -n 's/^project(Brisel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
if [ "${GITHUB_REF_TYPE:-}" = tag ] && [ "${GITHUB_REF_NAME:-}" != "v$version" ]; then
  echo "release: the tag ${GITHUB_REF_NAME:-} is not v$version, the version CMakeLists.txt builds" >&2
  exit 1
fi
if [ -n "$check_tag_only" ]; then
  echo "release: ${GITHUB_REF_NAME:-no tag}: builds version $version" >&2
  exit 0
fi

scripts/install-deps.sh all >&2 || { echo "release: could not install the build packages" >&2; exit 1; }

for preset in win32 win64; do
  echo "release: building the $preset preset in $build_root/$preset" >&2
  scripts/build-quietly.sh "$preset" "$build_root/$preset" Brisel Brisel46 brisel-info brisel_msvc_import_library brisel46_msvc_import_library || exit 1
done

exec python3 scripts/make_bundle.py --build "$build_root/win32" --build "$build_root/win64" --out "$out"
