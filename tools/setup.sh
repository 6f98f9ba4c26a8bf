#!/usr/bin/env bash
# Installs the Debian packages that building (and, with "test", testing)
# Tessaly needs, when any is missing. As root it runs apt-get itself;
# otherwise it prints the exact command to run and fails.
set -euo pipefail

build_packages=(cmake g++ make pkg-config qt6-base-dev)
test_packages=(libgtest-dev libturbojpeg0-dev libjpeg-turbo-progs xvfb xdotool imagemagick x11-utils xauth
               clang libclang-rt-14-dev valgrind)

wanted=("${build_packages[@]}")
if [ "${1:-}" = "test" ]; then wanted+=("${test_packages[@]}"); fi

missing=()
for package in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Tessaly needs these Debian packages. Install them with:" >&2
  echo "  sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${missing[@]}"
