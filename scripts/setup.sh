#!/usr/bin/env bash
# Installs every Debian package the build, the program and the tests need.
# Idempotent: when everything is present, apt is not called at all.
set -euo pipefail

PACKAGES=(
  cmake ninja-build g++ pkg-config lld
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqcustomplot-dev
  libserialport-dev libspdlog-dev libgsl-dev libqhull-dev nlohmann-json3-dev
  libzip-dev zipcmp zipmerge ziptool libpugixml-dev libpng-dev
  libsqlite3-dev libssl-dev libcurl4-openssl-dev libusb-1.0-0-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  socat openssl python3-aiosmtpd
  libxcb1-dev xvfb xauth openbox x11-utils
  libreoffice-writer-nogui poppler-utils
  fonts-liberation2 fonts-crosextra-carlito fonts-roboto fonts-noto-color-emoji
  locales
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
else
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# A locale with a decimal comma: the tests check that numbers keep their point under it.
if ! locale -a 2>/dev/null | grep -ix 'pl_PL\.utf-\?8' >/dev/null; then
  echo "setup: generating the locale pl_PL.UTF-8"
  $SUDO sed -i 's/^# *\(pl_PL\.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -qx 'pl_PL.UTF-8 UTF-8' /etc/locale.gen || echo 'pl_PL.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  $SUDO locale-gen
fi
