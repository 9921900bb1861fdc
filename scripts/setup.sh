#!/usr/bin/env bash
# Installs the Debian packages that building, testing and benchmarking Tavorine need, or, given
# package names, those packages (the Windows and screenshot scripts name theirs).
# Idempotent: it asks apt only for what is missing, and refreshes the package lists only then.
#   scripts/setup.sh [PACKAGE...]
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config zlib1g-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev libssl-dev openssl qt6-l10n-tools
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth fonts-dejavu-core dbus
  dpkg-dev lintian desktop-file-utils appstream x11-utils libglib2.0-bin shared-mime-info
  clang libclang-rt-14-dev clang-format
  imagemagick
  gpsbabel libxml2-utils python3 python3-matplotlib zip unzip
  dosfstools fusefat acl attr
  locales
)
if (($# > 0)); then packages=("$@"); fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

sudo=""
if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi

# The German and Czech locales that the translations are tested under: Wine takes the user's
# language from the locale, and only from one that the C library has. Made once, when the
# locales package is there.
test_locales() {
  [[ -x /usr/sbin/locale-gen && -f /etc/locale.gen ]] || return 0
  local made=false name
  for name in de_DE cs_CZ; do
    locale -a 2>/dev/null | grep -qx "$name.utf8" && continue
    grep -qx "$name.UTF-8 UTF-8" /etc/locale.gen || echo "$name.UTF-8 UTF-8" | $sudo tee -a /etc/locale.gen >/dev/null
    made=true
  done
  if $made; then $sudo /usr/sbin/locale-gen >/dev/null; fi
}

if ((${#missing[@]} == 0)); then
  test_locales
  echo "setup: all packages present"
  exit 0
fi
echo "setup: installing ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
test_locales
