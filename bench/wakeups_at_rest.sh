#!/usr/bin/env bash
# How often the reader's window thread wakes while the reader is left alone: its window up on an X
# server of its own, nothing typed, the pointer elsewhere.
#
#   bench/wakeups_at_rest.sh     starts the reader in a new home (a first start installs the books and
#                                quits), starts it again, waits QS_REST_SETTLE (15) s after its window
#                                appeared, then counts the window thread's context switches over
#                                QS_REST_ROUNDS (3) spells of QS_REST_SECONDS (30) s each: a thread
#                                that sleeps in its event loop switches out once per wake-up
#                                (voluntary), and the scheduler's preemptions (involuntary) are shown
#                                beside them. QS_REST_STRACE=1 also lists, for one spell, the calls the
#                                thread made (strace -c), which names what woke it.
#
# QS_BUILD_DIR picks the build folder (default build). Needs Xvfb and xdotool.
set -u
cd "$(dirname "$0")/.." || exit 1
BUILD=${QS_BUILD_DIR:-build}
SETTLE=${QS_REST_SETTLE:-15}
SECONDS_EACH=${QS_REST_SECONDS:-30}
ROUNDS=${QS_REST_ROUNDS:-3}
DISPLAY_NUMBER=${QS_REST_DISPLAY:-$((400 + RANDOM % 100))}

Xvfb ":$DISPLAY_NUMBER" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
XVFB=$!
H=$(mktemp -d)
P=
cleanup() {
    [ -n "$P" ] && kill "$P" 2>/dev/null
    kill "$XVFB" 2>/dev/null
    rm -rf "$H"
}
trap cleanup EXIT
sleep 1
mkdir -p "$H/run" && chmod 700 "$H/run"
reader() {
    exec env HOME="$H" XDG_RUNTIME_DIR="$H/run" XDG_CONFIG_HOME="$H/config" XDG_DATA_HOME="$H/data" \
        XDG_CACHE_HOME="$H/cache" DISPLAY=":$DISPLAY_NUMBER" QT_QPA_PLATFORM=xcb \
        QTWEBENGINE_CHROMIUM_FLAGS="--no-sandbox ${QTWEBENGINE_CHROMIUM_FLAGS:-}" "$BUILD/app/quillstead" "$@"
}
(reader --measure-startup >"$H/first.log" 2>&1)
reader >"$H/log" 2>&1 &
P=$!
window=
for _ in $(seq 1 600); do
    window=$(DISPLAY=":$DISPLAY_NUMBER" xdotool search --onlyvisible --name '^Quillstead$' 2>/dev/null | head -n 1)
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || { echo "the reader's window did not show" >&2; exit 1; }
DISPLAY=":$DISPLAY_NUMBER" xdotool mousemove 1590 990
sleep "$SETTLE"

switches() { awk '/^voluntary_ctxt_switches/{v=$2} /^nonvoluntary_ctxt_switches/{n=$2} END{print v, n}' "/proc/$P/task/$P/status"; }
echo "window thread $P, ${SECONDS_EACH} s spells, load $(cut -d' ' -f1 /proc/loadavg)"
for round in $(seq 1 "$ROUNDS"); do
    read -r v0 n0 <<<"$(switches)"
    sleep "$SECONDS_EACH"
    read -r v1 n1 <<<"$(switches)"
    echo "spell $round: $((v1 - v0)) wake-ups (voluntary switches), $((n1 - n0)) preemptions"
done
if [ "${QS_REST_STRACE:-0}" = 1 ]; then
    timeout "$SECONDS_EACH" strace -c -p "$P" 2>&1 | tail -n +1
fi
