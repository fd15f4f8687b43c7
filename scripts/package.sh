#!/usr/bin/env bash
# Build the release packages into dist/.
#   scripts/package.sh [--linux]   dist/thermaport_<version>_<arch>.deb, the
#                                  Debian package, from build-package/; check
#                                  it with scripts/check-package.sh
#   scripts/package.sh --windows   the Windows setup (NSIS), one for every
#                                  Windows: dist/thermaport-<version>-setup.exe,
#                                  holding the 32-bit programs of
#                                  build-windows/ and the 64-bit ones of
#                                  build-windows-x64/ (which makes it)
#   scripts/package.sh --windows --sign CERT.pfx [--password-file FILE]
#                      [--timestamp-url URL]
#                                  the same, with both builds' thermaport.exe
#                                  and thermaport-cli.exe signed before they
#                                  go into the setup, the uninstaller as it
#                                  goes in, and the setup once built
#                                  (Authenticode, with an RFC 3161 timestamp
#                                  from URL when given).
#                                  The certificate's password is read from
#                                  FILE, or else from the environment variable
#                                  THERMAPORT_SIGN_PASSWORD; never give it on
#                                  the command line.
set -euo pipefail

usage() {
  echo "usage: scripts/package.sh [--linux | --windows [--sign CERT.pfx" \
    "[--password-file FILE] [--timestamp-url URL]]]" >&2
  exit 2
}

target=--linux
pkcs12="" password_file="" timestamp_url=""
while [ $# -gt 0 ]; do
  case "$1" in
    --linux | --windows) target=$1 ;;
    --sign | --password-file)
      [ $# -ge 2 ] || usage
      [ -r "$2" ] || { echo "scripts/package.sh: cannot read $2" >&2; exit 2; }
      if [ "$1" = --sign ]; then pkcs12=$(realpath "$2"); else password_file=$(realpath "$2"); fi
      shift
      ;;
    --timestamp-url)
      [ $# -ge 2 ] || usage
      timestamp_url=$2
      shift
      ;;
    *) usage ;;
  esac
  shift
done
if [ -n "$pkcs12" ] && [ "$target" != --windows ]; then
  echo "scripts/package.sh: only --windows signs" >&2
  exit 2
fi
if [ -z "$pkcs12" ] && [ -n "$password_file$timestamp_url" ]; then
  echo "scripts/package.sh: --password-file and --timestamp-url go with --sign" >&2
  exit 2
fi
cd "$(dirname "$0")/.."

case "$target" in
  --linux)
    scripts/install-deps.sh build package
    dir=build-package
    # Release, no tests, with the flags Debian builds its own packages with,
    # all hardening on (fortify, stack protector, relro, bindnow, PIE). CMake
    # takes them from the environment on the first configure only, so start
    # from a fresh cache. CPack strips the program (as Debian's own are) and
    # computes Depends with dpkg-shlibdeps.
    export DEB_BUILD_MAINT_OPTIONS=hardening=+all
    CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
    CFLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
    LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
    export CXXFLAGS CFLAGS LDFLAGS
    rm -f "$dir/CMakeCache.txt"
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DCMAKE_INSTALL_PREFIX=/usr \
      -DCMAKE_STRIP="$PWD/packaging/strip-for-debian"
    cmake --build "$dir" -j "$(nproc)"

    rm -rf "$dir/_cpack"
    (cd "$dir" && cpack -G DEB -B "$PWD/_cpack")
    built=("$dir"/_cpack/thermaport_*.deb)
    version="$(dpkg-deb --field "${built[0]}" Version)"
    arch="$(dpkg-deb --field "${built[0]}" Architecture)"
    mkdir -p dist
    deb="dist/thermaport_${version}_${arch}.deb"
    mv "${built[0]}" "$deb"
    rm -rf "$dir/_cpack"
    echo "Built $deb"
    ;;
  --windows)
    scripts/install-deps.sh windows
    mkdir -p dist
    if [ -n "$pkcs12" ]; then
      # packaging/windows/sign.sh takes them from here, for the programs and
      # the setup below, and for the uninstaller as makensis writes it.
      export THERMAPORT_SIGN_PKCS12=$pkcs12 THERMAPORT_SIGN_PASSWORD_FILE=$password_file
      export THERMAPORT_SIGN_TIMESTAMP_URL=$timestamp_url
    else
      # An unsigned run signs nothing, whatever the environment names.
      unset THERMAPORT_SIGN_PKCS12 THERMAPORT_SIGN_PASSWORD_FILE THERMAPORT_SIGN_TIMESTAMP_URL
    fi
    # The 32-bit build first: the 64-bit build makes the setup, with its
    # programs beside its own.
    programs=()
    for build in "build-windows cmake/mingw-w64-i686.cmake" \
                 "build-windows-x64 cmake/mingw-w64-x86_64.cmake"; do
      read -r dir toolchain <<<"$build"
      cmake -S . -B "$dir" --toolchain "$toolchain"
      programs+=("$dir"/packaging/windows/stripped/thermaport{,-cli}.exe)
    done
    installer="$(sed -n 's/^THERMAPORT_INSTALLER:INTERNAL=//p' build-windows-x64/CMakeCache.txt)"
    if [ -z "$installer" ]; then
      echo "scripts/package.sh: build-windows-x64 makes no setup (see its configure messages)" >&2
      exit 1
    fi
    maker_host="$(sed -n 's/^THERMAPORT_MAKER_HOST:STRING=//p' build-windows-x64/CMakeCache.txt)"
    export THERMAPORT_SIGN_URL="https://$maker_host"
    # The programs and the setup are made afresh each time, so that what one
    # run signed never goes into another run's setup, and dist/ holds no
    # older setup should this run fail (nor the two of the releases before
    # the one setup).
    rm -f "${programs[@]}" "$installer" dist/thermaport-*-setup.exe
    for dir in build-windows build-windows-x64; do
      cmake --build "$dir" -j "$(nproc)" --target installer_programs
    done
    if [ -n "$pkcs12" ]; then
      # The build folders keep no signed file, whether signing succeeds or
      # not: the next build there, a test run's, makes them unsigned again.
      trap 'rm -f "${programs[@]}" "$installer"' EXIT
      packaging/windows/sign.sh "${programs[@]}"
    fi
    cmake --build build-windows-x64 -j "$(nproc)" --target installer
    [ -z "$pkcs12" ] || packaging/windows/sign.sh --description "Thermaport Setup" "$installer"
    cp "$installer" dist/
    if [ -n "$pkcs12" ]; then
      rm -f "${programs[@]}" "$installer"
      trap - EXIT
    fi
    echo "Built dist/$(basename "$installer")"
    ;;
  *) usage ;;
esac
