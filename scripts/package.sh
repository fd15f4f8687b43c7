#!/usr/bin/env bash
# Build the release packages into dist/.
#   scripts/package.sh [--linux]   dist/thermaport_<version>_<arch>.deb, the
#                                  Debian package, from build-package/; check
#                                  it with scripts/check-package.sh
#   scripts/package.sh --windows   the Windows installers (NSIS):
#                                  dist/thermaport-<version>-setup.exe for the
#                                  32-bit program, from build-windows/, and
#                                  dist/thermaport-<version>-x64-setup.exe for
#                                  the 64-bit one, from build-windows-x64/
set -euo pipefail
cd "$(dirname "$0")/.."

case "${1:---linux}" in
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
    for build in "build-windows cmake/mingw-w64-i686.cmake" \
                 "build-windows-x64 cmake/mingw-w64-x86_64.cmake"; do
      read -r dir toolchain <<<"$build"
      cmake -S . -B "$dir" --toolchain "$toolchain"
      installer="$(sed -n 's/^THERMAPORT_INSTALLER:INTERNAL=//p' "$dir/CMakeCache.txt")"
      if [ -z "$installer" ]; then
        echo "scripts/package.sh: $dir makes no thermaport.exe, so no installer" >&2
        exit 1
      fi
      cmake --build "$dir" -j "$(nproc)" --target installer
      cp "$installer" dist/
      echo "Built dist/$(basename "$installer")"
    done
    ;;
  *)
    echo "usage: scripts/package.sh [--linux | --windows]" >&2
    exit 2
    ;;
esac
