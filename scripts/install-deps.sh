#!/usr/bin/env bash
# Installs, with apt-get, only the Debian packages this project needs that are missing.
# Safe to run again: when everything is present it does nothing and touches no network.
set -euo pipefail

packages=(
  cmake
  make
  g++
  clang
  libclang-rt-14-dev
  libgtest-dev
  libgmock-dev
  libbenchmark-dev
  qt6-base-dev
  qt6-charts-dev
  libqt6opengl6-dev
  qt6-svg-dev
  libtbb-dev
  libgl-dev
  locales
  xvfb
  xauth
  pybind11-dev
  python3-dev
  python3-numpy
  python3-matplotlib
  python3-pytest
  python3-setuptools
  python3-venv
  libnlopt-cxx-dev
  libceres-dev
  python3-distributed
  parallel
  # uncertainty studies: Boost.Random's Sobol' sequence and Boost.Math's normal quantile (headers only)
  libboost-dev
  # and the fit report an uncertainty study draws constants from, read with nlohmann's parser (headers only)
  nlohmann-json3-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing missing packages: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Locales that write decimals with a comma, for the tests that run the program under them.
for name in de_DE fr_FR; do
  if ! locale -a 2>/dev/null | grep -qi "^${name}\.utf-\?8$"; then
    echo "Generating the locale ${name}.UTF-8"
    "${sudo_cmd[@]}" localedef -i "$name" -f UTF-8 "$name.UTF-8"
  fi
done
