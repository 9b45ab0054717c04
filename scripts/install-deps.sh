#!/usr/bin/env bash
# Installs every Debian package the project builds, tests or runs with.
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail

PACKAGES=(
  # toolchain; clang and its libFuzzer runtime build the fuzz targets
  g++ cmake ninja-build pkg-config git clang libclang-rt-14-dev
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev hyperfine
  # a reference 256-bit-block Rijndael for the cipher tests
  libmcrypt-dev
  # core libraries
  zlib1g-dev libdeflate-dev libmimalloc-dev libpng-dev libjpeg62-turbo-dev libglm-dev libfmt-dev
  # window, GL, input, audio
  libsdl2-dev libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri
  # images, text, sound, video
  libstb-dev libwebp-dev libfreetype-dev libharfbuzz-dev fonts-dejavu-core fonts-noto-cjk fonts-noto-color-emoji
  libsndfile1-dev libvlc-dev vlc-plugin-base libvlc-bin libfontconfig-dev
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev
  # desktop notifications
  libnotify-dev
  # script evaluation, unicode
  libpugixml-dev libicu-dev libpcre2-dev
  # backend, archives, web
  libmsgpack-cxx-dev nlohmann-json3-dev libzip-dev libcurl4-openssl-dev libssl-dev libcpp-httplib-dev ca-certificates
  # benchmark reports
  python3
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

echo "install-deps: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
