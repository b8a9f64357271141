# Shared set-up for scripts/run and scripts/test: installs what is missing on a
# Debian 12 or Debian 13 machine, then configures and builds: scripts/test
# into build/, scripts/run into build-run/. Sourced, not run.
#   JOBS=N  the most compile jobs a build runs at once; unset, the build
#           tool's own choice (Ninja's: the cores and two more).
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# The developer's tree, with tests; scripts/run's release build has a tree of
# its own, so that switching between the two rebuilds neither.
BUILD="$ROOT/build"
RUN_BUILD="$ROOT/build-run"
if [ -n "${JOBS:-}" ] && ! [[ "$JOBS" =~ ^[1-9][0-9]*$ ]]; then
  echo "setup: JOBS must be a whole number of jobs, 1 or more, not '$JOBS'" >&2
  exit 2
fi

# What building and running needs.
RUN_PACKAGES=(build-essential cmake ninja-build pkg-config qt6-base-dev libgl-dev libxcb1-dev
  libqt6svg6 fonts-liberation)
# What the tests, benchmarks, checks and packaging need on top.
TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev xxd qt6-base-private-dev
  xvfb xauth openbox x11-utils dbus dbus-x11 at-spi2-core python3 python3-pyatspi
  clang libclang-rt-dev clang-format clang-tidy cppcheck
  desktop-file-utils appstream lintian dpkg-dev file librsvg2-bin man-db time wmctrl strace
  xdg-utils libfile-mimeinfo-perl shared-mime-info xdotool xclip python3-xlib python3-gi gir1.2-wnck-3.0
  xfwm4 mutter kwin-x11 kwin-style-breeze xwayland qt6-wayland python3-fuse fuse3)
# What one release needs and the other lacks. Debian 13 has Qt's SVG plugins
# (the window's icon) in a package of their own, and kwin's global shortcuts
# daemon too; Orca 48 is the first to speak a long list at once, so the
# screen reader's run is Debian 13's.
RELEASE="$(. /etc/os-release && echo "${VERSION_CODENAME:-unknown}")"
case "$RELEASE" in
  bookworm) ;;
  *)
    if [ "$RELEASE" != trixie ]; then
      echo "setup: Debian 12 (bookworm) and 13 (trixie) are supported; trying trixie's" \
        "packages on '$RELEASE'" >&2
    fi
    RUN_PACKAGES+=(qt6-svg-plugins)
    TEST_PACKAGES+=(kglobalacceld orca speech-dispatcher)
    ;;
esac
# What the Windows build needs: the cross compilers; 64-bit and 32-bit Wine
# (the i386 architecture's wine32, which install_packages adds the
# architecture for) with their fonts and Xvfb to run the tests and the
# window; wixl for the installers and icoutils to look into the programs'
# icons; FUSE for a share slow to answer.
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine64 wine32:i386 fonts-wine
  xvfb xdotool wixl icoutils python3-gi gir1.2-gdkpixbuf-2.0 fonts-liberation python3-fuse fuse3)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_packages() {
  local missing=()
  local package
  for package in "$@"; do
    if ! dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null | grep -qx installed; then
      missing+=("$package")
    fi
  done
  if [ "${#missing[@]}" -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    # A package of another architecture (PACKAGE:ARCH) needs that
    # architecture added before the package lists are fetched.
    local arch
    for arch in $(printf '%s\n' "${missing[@]}" | sed -n 's/^[^:]*://p' | sort -u); do
      if ! dpkg --print-foreign-architectures | grep -qx "$arch" &&
        [ "$arch" != "$(dpkg --print-architecture)" ]; then
        as_root dpkg --add-architecture "$arch"
      fi
    done
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
      "${missing[@]}"
  fi
}

# configure_and_build DIR [cmake options...]
configure_and_build() {
  local dir="$1"
  shift
  cmake -S "$ROOT" -B "$dir" -G Ninja "$@"
  cmake --build "$dir" ${JOBS:+--parallel "$JOBS"}
}

# The developer's tree in build/: everything, tests and benchmarks included,
# warnings as errors. scripts/test builds it; the linters read its compile
# commands and generated headers.
build_full_tree() {
  configure_and_build "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMARROWICK_WERROR=ON \
    -DBUILD_TESTING=ON -DMARROWICK_BUILD_BENCH=ON
}

# The Windows trees, 64-bit in build-win64/ and 32-bit in build-win32/, built
# with the window, warnings as errors: scripts/check-windows tests them and
# scripts/package-windows packages them, so each finds the other's build done.
# Optimised as the Linux trees are, but without debug information: nothing
# reads it, and it slows the build down.
build_windows_trees() {
  install_packages cmake ninja-build libgtest-dev libgmock-dev "${WINDOWS_PACKAGES[@]}"
  local options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG"
    -DMARROWICK_WERROR=ON -DBUILD_TESTING=ON -DMARROWICK_BUILD_UI=ON -DMARROWICK_BUILD_BENCH=OFF)
  configure_and_build "$ROOT/build-win64" \
    -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" "${options[@]}"
  configure_and_build "$ROOT/build-win32" \
    -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-i686.cmake" "${options[@]}"
}

# The project's version, as the Windows trees have it.
windows_version() {
  sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$ROOT/build-win64/CMakeCache.txt"
}
