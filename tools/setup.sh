#!/usr/bin/env bash
# Installs the Debian packages that building the viewer needs, and with
# "test" also testing it, with "package" also packaging it, when any is
# missing. As root it runs apt-get itself; otherwise it prints the packages
# and the commands that install them, and fails.
#   setup.sh [test|package]
set -euo pipefail

build_packages=(cmake g++ make pkg-config qt6-base-dev)
package_packages=(dpkg-dev file)
test_packages=(libgtest-dev libturbojpeg0-dev libjpeg-turbo-progs xvfb xdotool imagemagick x11-utils xauth
               clang libclang-rt-14-dev valgrind "${package_packages[@]}")

wanted=("${build_packages[@]}")
case "${1:-}" in
  test) wanted+=("${test_packages[@]}") ;;
  package) wanted+=("${package_packages[@]}") ;;
  "") ;;
  *) echo "usage: setup.sh [test|package]" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  cat >&2 <<TEXT
Tessaly needs these Debian packages: ${missing[*]}
Install them with sudo:
  sudo apt-get install ${missing[*]}
or as root, with su and the root password:
  su -c 'apt-get install ${missing[*]}'
TEXT
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${missing[@]}"
