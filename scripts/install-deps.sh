#!/usr/bin/env bash
# Installs the Debian packages the build, the programs and the test suites need.
# Idempotent and quiet when everything is already there.
set -euo pipefail

packages=(
  # build
  g++ cmake ninja-build pkg-config make mold
  libgtest-dev libgmock-dev libbenchmark-dev
  # the programs
  qt6-base-dev libgl-dev qt6-qpa-plugins
  zlib1g-dev libjpeg-dev libbz2-dev libzip-dev libgif-dev libpng-dev libsodium-dev libvectorscan-dev
  # the toolkit's own texts in Russian (Snapvale's file dialogs and boxes)
  qt6-translations-l10n
  # the sound library: a synthesiser and General MIDI sound fonts (the small one loads first)
  libfluidsynth-dev timgm6mb-soundfont fluid-soundfont-gm
  # installed fonts the font page draws glyphs with (stable results in the tests)
  fonts-liberation2 fonts-dejavu-core
  # independent tools the tests check us against
  srecord binutils imagemagick python3 python3-pil netpbm socat zip unzip bzip2 gzip
  # the benchmarks' peer for melody rendering (`fluidsynth -F`), the X client library the
  # start-up benchmark watches window maps with, and the session bus it runs both programs on
  fluidsynth libxcb1-dev dbus-daemon
  # an HTTP proxy with Basic credentials, for the HTTP client's tests
  tinyproxy
  # checks of the desktop entries and file types the options register, and gio to launch them
  desktop-file-utils xdg-utils shared-mime-info libglib2.0-bin
  # fuzz targets and leak checks with clang
  clang-14 libclang-rt-14-dev
  # looking at the programs under a real X server, and the README's pictures of them
  xvfb xauth x11-utils xdotool openbox
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
