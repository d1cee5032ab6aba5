# Shared steps of the cross-build scripts; sourced, not run. Each library is built from Debian's
# own source package into $GLIMWELL_BUILD/cross (include/, lib/) and stamped with its version,
# so a later setup finds it ready and returns at once.
CROSS_PREFIX=$GLIMWELL_BUILD/cross
CROSS_HOST=x86_64-w64-mingw32
mkdir -p "$CROSS_PREFIX/include" "$CROSS_PREFIX/lib"

# cross_ready NAME [RECIPE]: true when NAME was built from the source version apt offers now, and
# with the same RECIPE tag, which a script bumps when it changes how the library is built.
cross_ready() {
  local stamp=$CROSS_PREFIX/.stamp-$1
  [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$(cross_source_version "$1")${2:+ $2}" ]
}

# The version of the source package apt would fetch (empty when apt knows none).
cross_source_version() {
  apt-cache showsrc "$1" 2>/dev/null | awk '/^Version:/ { print $2; exit }'
}

# cross_fetch NAME DIR: unpacks Debian's sources of NAME (patches applied) into DIR and prints
# the unpacked source folder.
cross_fetch() {
  local name=$1 work=$2
  rm -rf "$work"; mkdir -p "$work"
  (cd "$work" && apt-get source -qq "$name" >/dev/null 2>&1) || { echo "cross: sources of $name not found" >&2; return 1; }
  find "$work" -mindepth 1 -maxdepth 1 -type d | head -n 1
}

# cross_stamp NAME [RECIPE]: records what cross_ready compares.
cross_stamp() { echo "$(cross_source_version "$1")${2:+ $2}" >"$CROSS_PREFIX/.stamp-$1"; }
