# Debian packages that building and testing need, and their installation.
TW_PACKAGES=(
  cmake ninja-build g++ git libgtest-dev libgmock-dev googletest
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
  wine wine32:i386 wine64
  # Wine's Schannel (the TLS of post.exe's STARTTLS) is GnuTLS, loaded at
  # run time: the i386 library for 32-bit Wine, the amd64 one for 64-bit.
  libgnutls30:i386 libgnutls30
  python3 python3-aiosmtpd xvfb xauth xdotool x11-utils imagemagick osslsigncode openssl
  clang libclang-rt-14-dev libssl-dev libbenchmark-dev gnuplot-nox time
  locales
  postfix chromium
)

# The benchmark's peers (scripts/bench only): makeself natively, NSIS under
# 32-bit Wine.
TW_BENCH_PACKAGES=(makeself nsis)

tw_missing_packages() {
  local p missing=()
  for p in "${TW_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  echo "${missing[@]}"
}

tw_install_packages() {
  local missing
  missing=$(tw_missing_packages)
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing Debian packages. Run as root:" >&2
    echo "  dpkg --add-architecture i386 && apt-get update && apt-get install -y $missing" >&2
    return 1
  fi
  echo "Installing: $missing"
  # Postfix runs only as the tests' private instances: no system-wide mail
  # configuration, so the installation neither asks nor starts a daemon.
  echo "postfix postfix/main_mailer_type select No configuration" | debconf-set-selections
  dpkg --add-architecture i386
  apt-get update -q || return 1
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q $missing </dev/null || return 1
}
