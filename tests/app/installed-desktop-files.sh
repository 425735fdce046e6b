#!/usr/bin/env bash
# What `cmake --install` gives the desktop, checked by the desktop's own tools in a scratch prefix: the
# entry, the software centres' description, the book type in the type database (a renamed book known by
# its first bytes) and the reader offered for it.
#
#   installed-desktop-files.sh BUILD_DIR
set -euo pipefail
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
share=$prefix/share
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$prefix" >/dev/null
entry=$share/applications/quillstead.desktop
metainfo=$share/metainfo/com.tavrosen.Quillstead.metainfo.xml
[ -f "$entry" ] || fail "no desktop entry at $entry"
[ -f "$metainfo" ] || fail "no metainfo at $metainfo"
[ -f "$share/mime/packages/quillstead.xml" ] || fail "no book type for the type database"

desktop-file-validate "$entry" || fail "desktop-file-validate refuses $entry"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli refuses $metainfo"
grep -q '<launchable type="desktop-id">quillstead.desktop</launchable>' "$metainfo" ||
  fail "the metainfo does not name the installed entry"
for shot in "$(dirname "$0")"/../../docs/screenshots/*.png; do
  grep -q "/$(basename "$shot")</image>" "$metainfo" || fail "the metainfo leaves out $(basename "$shot")"
done

# The desktop is asked with only the prefix's data (and an empty data folder of the user's own), as a
# session without a desktop environment asks.
export XDG_DATA_HOME=$scratch/home XDG_DATA_DIRS=$share
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID XDG_SESSION_DESKTOP
mkdir -p "$XDG_DATA_HOME"
update-mime-database "$share/mime" || fail "update-mime-database refuses the book type"
update-desktop-database "$share/applications" || fail "update-desktop-database refuses the entry"

# A book as installed (or as built, where the build's books are borrowed through a link).
book=$(find -L "$share/quillstead/books" "$build/books" -name '*.tvk' 2>/dev/null | sort | head -n 1)
[ -n "$book" ] || fail "no book under $share/quillstead/books or $build/books"
cp "$book" "$scratch/A Book.tvk"
cp "$book" "$scratch/renamed.dat"
head -c 64 /dev/zero >"$scratch/zeros.dat"
printf 'INFO but not a book\n' >"$scratch/text.dat"
expect_type() {
  local got
  got=$(xdg-mime query filetype "$1")
  [ "$got" = "$2" ] || fail "xdg-mime names $(basename "$1") $got, not $2"
}
expect_type "$scratch/A Book.tvk" application/x-tavrosen-book
expect_type "$scratch/renamed.dat" application/x-tavrosen-book
expect_type "$scratch/zeros.dat" application/octet-stream
expect_type "$scratch/text.dat" text/plain
default=$(xdg-mime query default application/x-tavrosen-book)
[ "$default" = quillstead.desktop ] || fail "the desktop offers '$default' for a book, not the reader"
echo "installed desktop files: all checks passed"
