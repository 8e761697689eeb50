# Shared helpers for the project's commands. Sourced, not run.
set -euo pipefail

VEXTURN_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
VEXTURN_BUILD="${VEXTURN_BUILD:-$VEXTURN_ROOT/build}"
VEXTURN_JOBS="${VEXTURN_JOBS:-$(nproc)}"
export VEXTURN_ROOT VEXTURN_BUILD VEXTURN_JOBS

log() { printf '== %s\n' "$*" >&2; }

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

_apt_updated=0
# Installs the Debian packages that are not installed yet (name or name:arch),
# without their recommendations unless VEXTURN_APT_RECOMMENDS=1.
need_packages() {
  local missing=()
  local package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
  done
  [ "${#missing[@]}" -eq 0 ] && return 0
  for package in "${missing[@]}"; do
    if [[ "$package" == *:i386 ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
      as_root dpkg --add-architecture i386
      _apt_updated=0
    fi
  done
  if [ "$_apt_updated" -eq 0 ]; then
    log "apt-get update"
    as_root apt-get -o DPkg::Lock::Timeout=900 update -q >/dev/null
    _apt_updated=1
  fi
  log "installing ${missing[*]}"
  local recommends=--no-install-recommends
  [ "${VEXTURN_APT_RECOMMENDS:-0}" = 1 ] && recommends=--install-recommends
  as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -q "$recommends" "${missing[@]}" >/dev/null
}

# The same with recommendations: Wine loads much of what it uses (OpenGL, X
# extensions) at run time, and Debian lists those as recommendations.
need_packages_with_recommends() { VEXTURN_APT_RECOMMENDS=1 need_packages "$@"; }

need_native_toolchain() { need_packages cmake g++ make libgtest-dev libgmock-dev; }
need_windows_toolchain() {
  need_packages cmake g++-mingw-w64-x86-64 g++-mingw-w64-i686 binutils-mingw-w64-x86-64 binutils-mingw-w64-i686 llvm-14
}

# Configures and builds one CMake tree: build_tree NAME [cmake args...]
build_tree() {
  local name="$1"
  shift
  cmake -S "$VEXTURN_ROOT" -B "$VEXTURN_BUILD/$name" "$@" >"$VEXTURN_BUILD/$name.configure.log" 2>&1 ||
    { cat "$VEXTURN_BUILD/$name.configure.log"; return 1; }
  cmake --build "$VEXTURN_BUILD/$name" -j "$VEXTURN_JOBS"
}

build_windows_dlls() {
  need_windows_toolchain
  mkdir -p "$VEXTURN_BUILD"
  build_tree win64 -DCMAKE_TOOLCHAIN_FILE="$VEXTURN_ROOT/cmake/toolchain-mingw64.cmake" -DCMAKE_BUILD_TYPE=Release
  build_tree win32 -DCMAKE_TOOLCHAIN_FILE="$VEXTURN_ROOT/cmake/toolchain-mingw32.cmake" -DCMAKE_BUILD_TYPE=Release
}

# Installs both Windows trees afresh: install_windows_trees puts them in
# $VEXTURN_BUILD/install/win64 and .../win32 (what a host's developer gets).
install_windows_trees() {
  local arch
  for arch in win64 win32; do
    rm -rf "$VEXTURN_BUILD/install/$arch"
    cmake --install "$VEXTURN_BUILD/$arch" --prefix "$VEXTURN_BUILD/install/$arch" >"$VEXTURN_BUILD/install-$arch.log" ||
      { cat "$VEXTURN_BUILD/install-$arch.log"; return 1; }
  done
}

# The project's version (project(vexturn VERSION ...)), from the configured 64-bit tree.
project_version() {
  sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$VEXTURN_BUILD/win64/CMakeCache.txt"
}
