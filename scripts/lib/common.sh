# Shared by scripts/run, scripts/test and scripts/fuzz. Source it; do not run it.

LUMIROOM_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

# Debian packages that building and testing need.
LUMIROOM_BUILD_PACKAGES=(
  g++ cmake ninja-build pkg-config ccache qt6-base-dev libqt6opengl6-dev
  libgl-dev libglu1-mesa-dev libx11-dev libwayland-dev libbullet-dev libzip-dev libglib2.0-dev
  libgtest-dev libgmock-dev libbenchmark-dev libgl1-mesa-dri libglx-mesa0
  adwaita-icon-theme hicolor-icon-theme shared-mime-info desktop-file-utils
  wayland-protocols qt6-wayland-dev qt6-base-private-dev
)
# Fonts for the interface, the smallest set that draws every letter of the 26 languages:
# DejaVu Sans has the Latin, Greek, Cyrillic, Hebrew and Arabic letters (Arabic in its upright
# faces only, so the tray menu's captions turn upright for it), Noto Sans CJK the Korean,
# Japanese and Chinese ones (and the about box's Korean note); the about box's title asks for a
# comic face (fontconfig's match for it). The language tests lay every text out in them.
LUMIROOM_FONT_PACKAGES=(
  fonts-dejavu-core fonts-noto-cjk fonts-comic-neue
)
# Qt's own translations (qtbase_xx.qm): the texts of Qt's dialogs in the interface language.
LUMIROOM_LANGUAGE_PACKAGES=(
  qt6-translations-l10n
)
# Extra packages for running the tests: a virtual display, a session bus, a
# window manager and a tray host for the end-to-end runs, tools to drive them.
# appstream and desktop-file-utils check the installation's metainfo and desktop entry.
# Peers the tests run the room beside, never dependencies of the program: a file manager's
# desktop (pcmanfm-qt), wmctrl to switch workspaces, and the generic opener of theme packages
# (xdg-open with mimetype, as a Debian desktop has them).
# python3 runs the soak run (tests/soak/) and its checks' own tests; python3-pyatspi and
# at-spi2-core let the accessibility test read the room as a screen reader does.
# The Wayland tests (tests/wayland/) run the room under headless compositors: sway (with grim for
# screenshots, wtype for keys, wl-clipboard for the clipboard) and mutter, Xwayland for the X11
# fallback, and Qt's Wayland platform; foot is a window the room lies behind; python3-gi runs a
# StatusNotifierWatcher as a panel's tray does.
LUMIROOM_TEST_PACKAGES=(
  xvfb xauth dbus mesa-utils openbox trayer xdotool x11-utils x11-xserver-utils imagemagick clang
  appstream desktop-file-utils libglib2.0-bin
  pcmanfm-qt wmctrl xdg-utils libfile-mimeinfo-perl
  python3 python3-pyatspi at-spi2-core
  sway grim wtype wl-clipboard mutter xwayland qt6-wayland python3-gi
  foot
)
# The fuzz targets (scripts/fuzz): clang, and libFuzzer with the sanitizer runtimes, which clang
# only recommends.
LUMIROOM_FUZZ_PACKAGES=(
  clang libclang-rt-dev
)
# Making and checking the Debian package (scripts/package): CPack's dependency scan needs
# dpkg-shlibdeps (dpkg-dev) and file.
LUMIROOM_PACKAGE_PACKAGES=(
  dpkg-dev file lintian
)

log() { printf '\033[1m==> %s\033[0m\n' "$*" >&2; }
die() { printf 'error: %s\n' "$*" >&2; exit 1; }

# ensure_packages PKG...: installs the packages that are missing (apt-get,
# through sudo when not root).
ensure_packages() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$pkg")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  command -v apt-get >/dev/null || die "apt-get not found; install these packages yourself: ${missing[*]}"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || die "not root and no sudo; install these packages: ${missing[*]}"
    sudo=(sudo)
  fi
  log "Installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq || log "apt-get update failed; trying the install anyway"
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null \
    || die "apt-get install failed for: ${missing[*]}"
}

# configure_and_build BUILD_DIR [CMAKE_ARGS...]: configures once, then builds
# incrementally: everything, or only the targets in the array LUMIROOM_BUILD_TARGETS.
# LUMIROOM_BUILD_JOBS sets the parallel jobs (default: one per core).
configure_and_build() {
  local dir="$1"; shift
  local jobs
  jobs="${LUMIROOM_BUILD_JOBS:-$(nproc 2>/dev/null || echo 2)}"
  if [ ! -f "$dir/build.ninja" ]; then
    log "Configuring $dir"
    cmake -S "$LUMIROOM_ROOT" -B "$dir" -G Ninja "$@" || die "cmake configure failed"
  else
    cmake "$dir" "$@" >/dev/null || die "cmake configure failed"
  fi
  log "Building $dir"
  local targets=()
  if [ -n "${LUMIROOM_BUILD_TARGETS+set}" ]; then
    targets=(--target "${LUMIROOM_BUILD_TARGETS[@]}")
  fi
  cmake --build "$dir" -j "$jobs" "${targets[@]}" || die "build failed"
}
