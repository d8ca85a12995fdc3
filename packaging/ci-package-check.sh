#!/bin/sh
# Builds the Debian package and checks it the way a user meets it:
#   1. configure (if needed), build, cpack -G DEB -> trosk_<version>_<arch>.deb
#   2. control fields and the exact file list of the package
#   3. desktop entry and metainfo through desktop-file-validate and
#      appstreamcli; icon sizes; one version everywhere
#   4. cmake --install into a scratch prefix gives the same files
#   5. install: as root with apt-get install ./x.deb, otherwise unpacked
#      into a scratch root with dpkg-deb -x
#   6. start the installed program under Xvfb through the desktop entry's
#      Exec line; its window must appear with the right caption, window
#      class and icon
#   7. every library and font the running program has mapped must come
#      from a package that apt-get install pulls in with it (what a fresh
#      system would get)
#   8. as root: apt-get remove trosk leaves none of its files behind
#
# Usage: packaging/ci-package-check.sh <build-dir>
# Idempotent: the scratch folder <build-dir>/package-check is recreated, and
# the package is removed again if this script installed it.
set -eu

if [ $# -ne 1 ]; then
  echo "usage: $0 <build-dir>" >&2
  exit 2
fi
ROOT=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
BUILD=$(cd "$1" && pwd)
WORK="$BUILD/package-check"
ARCH=$(dpkg --print-architecture)

XVFB_PID=""
APP_PID=""
WE_INSTALLED=0

say() { echo "-- $*"; }
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cleanup() {
  status=$?
  if [ -n "$APP_PID" ] && kill -0 "$APP_PID" 2>/dev/null; then
    kill "$APP_PID" 2>/dev/null || true
    wait "$APP_PID" 2>/dev/null || true
  fi
  if [ -n "$XVFB_PID" ] && kill -0 "$XVFB_PID" 2>/dev/null; then
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
  fi
  if [ "$WE_INSTALLED" = 1 ]; then
    apt-get remove -y -qq trosk >/dev/null 2>&1 || true
  fi
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

for tool in cmake cpack dpkg-deb dpkg-shlibdeps desktop-file-validate appstreamcli \
            Xvfb xdotool xprop objdump; do
  command -v "$tool" >/dev/null 2>&1 ||
    fail "$tool is missing (packages: cmake dpkg-dev desktop-file-utils appstream xvfb xdotool x11-utils binutils)"
done

# --- 1. build the package ------------------------------------------------
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  say "configuring $BUILD"
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTROSK_BUILD_TESTS=OFF -DTROSK_BUILD_BENCH=OFF
fi
say "building"
cmake --build "$BUILD" --parallel

rm -rf "$WORK"
mkdir -p "$WORK"
rm -f "$BUILD"/trosk_*.deb
say "cpack -G DEB"
(cd "$BUILD" && cpack -G DEB) >"$WORK/cpack.log" 2>&1 || {
  cat "$WORK/cpack.log" >&2
  fail "cpack could not build the package"
}

VERSION=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$BUILD/CPackConfig.cmake")
[ -n "$VERSION" ] || fail "no CPACK_PACKAGE_VERSION in $BUILD/CPackConfig.cmake"
DEB="$BUILD/trosk_${VERSION}_${ARCH}.deb"
[ -f "$DEB" ] || fail "expected $DEB; cpack made: $(ls "$BUILD"/*.deb 2>/dev/null || echo nothing)"
say "package $DEB"

# --- 2. control fields and contents -------------------------------------
field() { dpkg-deb -f "$DEB" "$1"; }
[ "$(field Package)" = trosk ] || fail "Package is '$(field Package)', not trosk"
[ "$(field Version)" = "$VERSION" ] || fail "Version is '$(field Version)', not $VERSION"
[ "$(field Architecture)" = "$ARCH" ] || fail "Architecture is '$(field Architecture)', not $ARCH"
DEPENDS=$(field Depends)
RECOMMENDS=$(field Recommends)
say "Depends: $DEPENDS"
say "Recommends: $RECOMMENDS"
for lib in libc6 libqt6core6 libqt6widgets6; do
  echo "$DEPENDS" | grep -Eq "(^|, )$lib( |,|$)" ||
    fail "Depends lacks $lib; were they computed by dpkg-shlibdeps?"
done
# Package names in Depends, one a line (alternatives split too).
echo "$DEPENDS" | tr ',|' '\n\n' | sed 's/^ *//; s/[ (:].*//' | grep . >"$WORK/depends.txt"
# Qt's German texts are data, not a linked library: named by hand.
grep -qxF qt6-translations-l10n "$WORK/depends.txt" ||
  fail "Depends lacks qt6-translations-l10n (Qt's German texts)"
# Every library the program links is in Depends (the codecs came later than
# the first package): each NEEDED entry's package must be listed.
dpkg-deb --fsys-tarfile "$DEB" | tar -xOf - ./usr/bin/trosk >"$WORK/trosk.bin"
objdump -p "$WORK/trosk.bin" | awk '$1 == "NEEDED" {print $2}' >"$WORK/needed.txt"
[ -s "$WORK/needed.txt" ] || fail "could not read the program's NEEDED libraries"
# Where each is found, under every name dpkg may know it by (merged /usr).
: >"$WORK/needed-paths.txt"
while read -r soname; do
  path=$(ldconfig -p | awk -v s="$soname" '$1 == s {print $NF; exit}')
  [ -n "$path" ] || fail "$soname is not installed here"
  for p in "$path" "$(readlink -f "$path")"; do
    printf '%s\t%s\n%s\t%s\n' "$soname" "/usr${p#/usr}" "$soname" "${p#/usr}"
  done >>"$WORK/needed-paths.txt"
done <"$WORK/needed.txt"
# One dpkg -S for all (it reads its whole database each time).
cut -f2 "$WORK/needed-paths.txt" | sort -u | xargs dpkg -S 2>/dev/null | grep -v '^diversion' \
  >"$WORK/needed-owners.txt" || true
while read -r soname; do
  pkgs=$(awk -F'\t' -v s="$soname" '$1 == s {print $2}' "$WORK/needed-paths.txt" | while read -r p; do
    awk -v tail=": $p" 'length($0) > length(tail) && substr($0, length($0) - length(tail) + 1) == tail {
      print substr($0, 1, length($0) - length(tail)) }' "$WORK/needed-owners.txt"
  done | tr ',' '\n' | sed 's/^ *//; s/:.*//' | sort -u)
  [ -n "$pkgs" ] || fail "no package owns $soname"
  listed=0
  for pkg in $pkgs; do grep -qxF "$pkg" "$WORK/depends.txt" && listed=1; done
  [ $listed = 1 ] || fail "Depends lacks $pkgs (for $soname)"
done <"$WORK/needed.txt"
say "Depends: Qt's German texts and the packages of all $(wc -l <"$WORK/needed.txt") linked libraries"

# The desktop-file id names the entry, the icons and the metainfo.
DESKTOP_REL=$(dpkg-deb -c "$DEB" | awk '{print $NF}' | grep '^\./usr/share/applications/.*\.desktop$' || true)
[ "$(echo "$DESKTOP_REL" | grep -c .)" = 1 ] || fail "expected one desktop entry, found: $DESKTOP_REL"
APP_ID=$(basename "$DESKTOP_REL" .desktop)

SIZES="16 22 24 32 48 64 128 256"
{
  echo "./usr/bin/trosk"
  echo "./usr/share/applications/$APP_ID.desktop"
  echo "./usr/share/metainfo/$APP_ID.metainfo.xml"
  echo "./usr/share/doc/trosk/copyright"
  for s in $SIZES; do echo "./usr/share/icons/hicolor/${s}x${s}/apps/$APP_ID.png"; done
  echo "./usr/share/icons/hicolor/scalable/apps/$APP_ID.svg"
} | sort >"$WORK/files.expected"
dpkg-deb -c "$DEB" | awk '$1 !~ /^d/ {print $NF}' | sort >"$WORK/files.deb"
diff -u "$WORK/files.expected" "$WORK/files.deb" >"$WORK/files.diff" || {
  cat "$WORK/files.diff" >&2
  fail "the package's files differ from the expected list (- missing, + unexpected)"
}
say "contents: $(wc -l <"$WORK/files.deb") files as expected"

# --- 3. validators, icons, version ---------------------------------------
SCRATCH="$WORK/root"
dpkg-deb -x "$DEB" "$SCRATCH"
DESKTOP="$SCRATCH/usr/share/applications/$APP_ID.desktop"
METAINFO="$SCRATCH/usr/share/metainfo/$APP_ID.metainfo.xml"

say "desktop-file-validate"
desktop-file-validate "$DESKTOP" >"$WORK/desktop-validate.log" 2>&1 || {
  cat "$WORK/desktop-validate.log" >&2
  fail "desktop-file-validate reports errors"
}
cat "$WORK/desktop-validate.log"
# Hints are advice; warnings are not accepted.
if grep -q ': warning:' "$WORK/desktop-validate.log"; then
  fail "desktop-file-validate reports warnings"
fi

say "appstreamcli validate"
appstreamcli validate --no-net "$METAINFO" >"$WORK/appstream-validate.log" 2>&1 || {
  cat "$WORK/appstream-validate.log" >&2
  fail "appstreamcli validate reports problems"
}
cat "$WORK/appstream-validate.log"

grep -q "^Icon=$APP_ID\$" "$DESKTOP" || fail "desktop entry's Icon is not $APP_ID"
grep -q "<launchable type=\"desktop-id\">$APP_ID.desktop</launchable>" "$METAINFO" ||
  fail "metainfo does not launch $APP_ID.desktop"
grep -q "<id>$APP_ID</id>" "$METAINFO" || fail "metainfo id is not $APP_ID"
grep -q "<release version=\"$VERSION\"" "$METAINFO" ||
  fail "metainfo has no release $VERSION"
grep -q '^Categories=.*Astronomy;' "$DESKTOP" || fail "desktop entry lacks the Astronomy category"
# "Open with TROSK" in file managers: the entry takes one file and names the
# picture types the program reads.
grep -q '^Exec=trosk %f$' "$DESKTOP" || fail "desktop entry's Exec does not take a file (%f)"
for mime in image/jpeg image/bmp image/png image/tiff image/fits application/fits; do
  grep -q "^MimeType=\(.*;\)\?$mime;" "$DESKTOP" || fail "desktop entry's MimeType lacks $mime"
done

# A PNG's width and height are the big-endian words at bytes 16 and 20.
png_dim() { od -An -tu1 -j"$2" -N4 "$1" | awk '{print $1*16777216 + $2*65536 + $3*256 + $4}'; }
for s in $SIZES; do
  png="$SCRATCH/usr/share/icons/hicolor/${s}x${s}/apps/$APP_ID.png"
  [ "$(od -An -c -j1 -N3 "$png" | tr -d ' ')" = PNG ] || fail "$png is not a PNG"
  w=$(png_dim "$png" 16)
  h=$(png_dim "$png" 20)
  if [ "$w" != "$s" ] || [ "$h" != "$s" ]; then
    fail "$png is ${w}x${h}, not ${s}x${s}"
  fi
done
grep -q '<svg' "$SCRATCH/usr/share/icons/hicolor/scalable/apps/$APP_ID.svg" ||
  fail "scalable icon is not an SVG"
say "icons: $SIZES and scalable"

# --- 4. cmake --install puts the same files into any prefix ---------------
cmake --install "$BUILD" --prefix "$WORK/prefix" >"$WORK/install.log"
(cd "$WORK/prefix" && find . -type f | sed 's|^\./|./usr/|' | sort) >"$WORK/files.install"
diff -u "$WORK/files.deb" "$WORK/files.install" >&2 ||
  fail "cmake --install and the package hold different files"
say "cmake --install: same files"

# --- 5. install -----------------------------------------------------------
if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
  MODE=apt
  if dpkg-query -W -f='${Status}' trosk 2>/dev/null | grep -q 'ok installed$'; then
    PREINSTALLED=1
  else
    PREINSTALLED=0
  fi
  say "apt-get install $DEB"
  [ "$PREINSTALLED" = 1 ] || WE_INSTALLED=1
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$DEB" >"$WORK/apt-install.log" 2>&1 || {
    cat "$WORK/apt-install.log" >&2
    fail "apt-get install of the package failed"
  }
  [ "$(dpkg-query -W -f='${Version}' trosk)" = "$VERSION" ] || fail "installed version is not $VERSION"
  INSTALL_ROOT=""
  RUN_PATH="/usr/local/bin:/usr/bin:/bin"
else
  MODE=scratch
  say "not root: running from the unpacked package in $SCRATCH"
  INSTALL_ROOT="$SCRATCH"
  RUN_PATH="$SCRATCH/usr/bin:/usr/bin:/bin"
fi

# --- 6. start through the desktop entry under Xvfb -------------------------
# Xvfb picks a free display itself and writes its number when it is ready.
: >"$WORK/xvfb.display"
Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp >"$WORK/xvfb.display" 2>"$WORK/xvfb.log" &
XVFB_PID=$!
i=0
until [ -s "$WORK/xvfb.display" ]; do
  kill -0 "$XVFB_PID" 2>/dev/null || { cat "$WORK/xvfb.log" >&2; fail "Xvfb did not start"; }
  i=$((i + 1))
  [ $i -le 100 ] || fail "Xvfb gave no display within 10 s"
  sleep 0.1
done
DISPLAY=":$(head -n1 "$WORK/xvfb.display")"
export DISPLAY

# The Exec line without its field codes (a start from the menu, no file).
EXEC_LINE=$(sed -n 's/^Exec=//p' "$INSTALL_ROOT/usr/share/applications/$APP_ID.desktop" | head -n1 |
  sed 's/ *%[fFuUdDnNickvm]//g')
[ -n "$EXEC_LINE" ] || fail "desktop entry has no Exec line"
say "starting '$EXEC_LINE' on $DISPLAY ($MODE)"

# A private temp and runtime folder: the single-instance guard's socket
# must not meet a TROSK that someone else runs on this machine.
mkdir -p "$WORK/home" "$WORK/tmp" "$WORK/runtime"
chmod 700 "$WORK/runtime"
env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY \
  PATH="$RUN_PATH" HOME="$WORK/home" TMPDIR="$WORK/tmp" XDG_RUNTIME_DIR="$WORK/runtime" \
  sh -c "exec $EXEC_LINE" >"$WORK/app.log" 2>&1 &
APP_PID=$!

WID=""
i=0
while [ -z "$WID" ]; do
  if ! kill -0 "$APP_PID" 2>/dev/null; then
    cat "$WORK/app.log" >&2
    fail "the program ended before its window appeared"
  fi
  i=$((i + 1))
  [ $i -le 300 ] || { cat "$WORK/app.log" >&2; fail "no window named TROSK within 30 s"; }
  sleep 0.1
  WID=$(xdotool search --onlyvisible --name 'TROSK' 2>/dev/null | head -n1 || true)
done
TITLE=$(xdotool getwindowname "$WID")
say "window $WID: '$TITLE'"
WIN_PID=$(xprop -id "$WID" _NET_WM_PID | sed -n 's/.* = //p')
[ "$WIN_PID" = "$APP_PID" ] || fail "the window belongs to process $WIN_PID, not to the started $APP_PID"
case "$TITLE" in
  *"(v $VERSION)"*) ;;
  *) fail "caption '$TITLE' does not show (v $VERSION)" ;;
esac
xprop -id "$WID" WM_CLASS | grep -q '"trosk"' ||
  fail "window class is not trosk (the desktop entry's StartupWMClass)"
xprop -id "$WID" _NET_WM_ICON >"$WORK/icon.txt"
for s in 16 32 48; do
  grep -q "Icon ($s x $s)" "$WORK/icon.txt" || fail "window icon lacks the ${s}x${s} picture"
done
say "caption, window class and window icon as expected"
# Qt's German texts came with the package.
if [ "$MODE" = apt ]; then
  QM=$(dpkg -L qt6-translations-l10n 2>/dev/null | grep '/qtbase_de\.qm$' | head -n1 || true)
  [ -n "$QM" ] && [ -f "$QM" ] || fail "apt-get install did not bring qtbase_de.qm"
fi

# --- 7. everything the running program mapped comes with its Depends -------
grep -o '/[^ ]*$' "/proc/$APP_PID/maps" | sort -u |
  grep -E '\.so(\.[0-9.]+)?$|^/usr/share/fonts/' >"$WORK/mapped.txt" || true
[ -s "$WORK/mapped.txt" ] || fail "could not read the libraries of process $APP_PID"

# Closure over the installed packages of what apt-get install brings by
# default: the package's Depends and Recommends, then the Depends of those.
# Like apt on a fresh system it takes the first installed alternative, and
# it resolves virtual packages through Provides.
# Tabs separate the fields: "|" separates alternatives inside Depends.
dpkg-query -W -f='${db:Status-Abbrev}\t${Package}\t${Provides}\t${Pre-Depends}, ${Depends}\n' \
  >"$WORK/status.txt"
# closure "<Depends-style list>" prints the packages it pulls in.
closure() {
awk -F'\t' -v start="$1" '
  function name(s) { sub(/^[ \t]+/, "", s); sub(/[ \t(:].*$/, "", s); return s }
  function resolve(alt,    n) {
    n = name(alt)
    if (n in deps) return n
    if (n in provider) return provider[n]
    return ""
  }
  function want(field,    clauses, alts, i, j, k, n, p) {
    n = split(field, clauses, ",")
    for (i = 1; i <= n; i++) {
      if (clauses[i] ~ /^[ \t]*$/) continue
      k = split(clauses[i], alts, "|")
      for (j = 1; j <= k; j++) {
        p = resolve(alts[j])
        if (p != "") { if (!(p in seen)) { seen[p] = 1; queue[++tail] = p }; break }
      }
    }
  }
  $1 ~ /^ii/ {
    deps[$2] = $4
    m = split($3, prov, ",")
    for (i = 1; i <= m; i++) if (name(prov[i]) != "" && !(name(prov[i]) in provider)) provider[name(prov[i])] = $2
  }
  END {
    want(start)
    for (head = 1; head <= tail; head++) want(deps[queue[head]])
    for (p in seen) print p
  }' "$WORK/status.txt" | sort
}
closure "$DEPENDS, $RECOMMENDS" >"$WORK/closure.txt"
say "Depends pull in $(wc -l <"$WORK/closure.txt") packages"

# One dpkg -S for all files (it reads its whole database each time). With
# merged /usr, dpkg may know a library under /lib only, so ask for both.
# Its lines read "pkg[:arch][, pkg2...]: /path"; diversion notes are skipped.
sed 's|^/usr/lib/|/lib/|' "$WORK/mapped.txt" | cat "$WORK/mapped.txt" - | sort -u |
  xargs dpkg -S 2>/dev/null | grep -v '^diversion' >"$WORK/owners.txt" || true
owner_of() {
  awk -v tail=": $1" 'length($0) > length(tail) &&
    substr($0, length($0) - length(tail) + 1) == tail {
      print substr($0, 1, length($0) - length(tail)); exit }' "$WORK/owners.txt"
}
: >"$WORK/uncovered.txt"
while read -r path; do
  case "$path" in "$SCRATCH"/*|/usr/bin/trosk) continue ;; esac
  owner=$(owner_of "$path")
  case "$path" in /usr/lib/*) [ -n "$owner" ] || owner=$(owner_of "${path#/usr}") ;; esac
  if [ -z "$owner" ]; then
    echo "$path (no package)" >>"$WORK/uncovered.txt"
    continue
  fi
  covered=0
  for pkg in $(echo "$owner" | tr ',' ' '); do
    grep -qx "${pkg%%:*}" "$WORK/closure.txt" && covered=1
  done
  [ $covered = 1 ] || echo "$path ($owner)" >>"$WORK/uncovered.txt"
done <"$WORK/mapped.txt"
# Qt loads every plug-in it finds (the image formats of
# qt6-image-formats-plugins, which the test set-up installs, among them):
# such a plug-in and what its own package brings are extras of this
# machine, not needs of the program. Listed, not failed.
OPTIONAL=$(grep '/qt6/plugins/' "$WORK/uncovered.txt" | sed 's/.*(\(.*\))$/\1/' | tr ',' '\n' |
  sed 's/^ *//; s/:.*//' | sort -u | tr '\n' ',' || true)
if [ -n "$OPTIONAL" ]; then
  closure "$OPTIONAL" >"$WORK/optional.txt"
  : >"$WORK/uncovered-needed.txt"
  while read -r line; do
    extra=0
    for pkg in $(echo "$line" | sed 's/.*(\(.*\))$/\1/' | tr ',' ' '); do
      grep -qx "${pkg%%:*}" "$WORK/optional.txt" && extra=1
    done
    if [ $extra = 1 ]; then echo "optional plug-in or its library: $line"; else echo "$line" >>"$WORK/uncovered-needed.txt"; fi
  done <"$WORK/uncovered.txt"
  mv "$WORK/uncovered-needed.txt" "$WORK/uncovered.txt"
fi
if [ -s "$WORK/uncovered.txt" ]; then
  cat "$WORK/uncovered.txt" >&2
  fail "the running program uses files its Depends and Recommends do not bring"
fi
say "all $(wc -l <"$WORK/mapped.txt") mapped libraries and fonts come with the package's dependencies"

kill "$APP_PID" 2>/dev/null || true
wait "$APP_PID" 2>/dev/null || true
APP_PID=""
kill "$XVFB_PID" 2>/dev/null || true
wait "$XVFB_PID" 2>/dev/null || true
XVFB_PID=""

# --- 8. removal ------------------------------------------------------------
if [ "$MODE" = apt ]; then
  if [ "$PREINSTALLED" = 1 ]; then
    say "trosk was installed before this check; leaving it installed, removal not checked"
  else
    say "apt-get remove trosk"
    DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq trosk >"$WORK/apt-remove.log" 2>&1 || {
      cat "$WORK/apt-remove.log" >&2
      fail "apt-get remove trosk failed"
    }
    WE_INSTALLED=0
    if dpkg-query -W -f='${Status}' trosk 2>/dev/null | grep -q 'ok installed$'; then
      fail "trosk is still installed: $(dpkg-query -W -f='${Status}' trosk)"
    fi
    sed 's|^\.||' "$WORK/files.deb" | while read -r f; do
      [ ! -e "$f" ] || { echo "left behind: $f" >&2; exit 1; }
    done || fail "apt-get remove left files behind"
    say "removed cleanly"
  fi
fi

say "package check passed: $(basename "$DEB")"
