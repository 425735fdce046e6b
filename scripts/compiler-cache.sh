# Sourced by the build scripts (test.sh, sanitize.sh, fuzz.sh) from the top of the checkout: settings
# of the compiler cache that CMake puts in front of the compilers, where the machine has one.
#
# Paths below the checkout are hashed relative to the build folder, and the build folder itself not at
# all, so that a checkout in another folder (a fresh clone) is served what another checkout of the
# same sources compiled. The four build trees of the test command (normal, fuzz, ASan+UBSan, TSan)
# must fit together: a limit below QS_CCACHE_MIN_SIZE (default 10G; the normal tree takes about
# 0.3 GB) is raised to it, so that one tree does not push out another's objects.
if command -v ccache > /dev/null; then
  export CCACHE_BASEDIR="$PWD"
  export CCACHE_NOHASHDIR=1
  qs_ccache_size() { # size as ccache writes it (10G, 5.0G, 500M, 0) -> bytes; 0 is no limit
    python3 -c '
import re, sys
m = re.fullmatch(r"([0-9.]+)\s*([kKMGT]?)i?B?", sys.argv[1].strip())
units = {"": 1, "k": 1e3, "K": 1e3, "M": 1e6, "G": 1e9, "T": 1e12}
print(int(float(m.group(1)) * units[m.group(2)]) if m else -1)' "$1"
  }
  qs_ccache_limit=$(ccache --get-config max_size 2> /dev/null || echo 5G)
  qs_ccache_want=${QS_CCACHE_MIN_SIZE:-10G}
  qs_ccache_now=$(qs_ccache_size "$qs_ccache_limit")
  if [ "$qs_ccache_now" != 0 ] && [ "$qs_ccache_now" -lt "$(qs_ccache_size "$qs_ccache_want")" ]; then
    export CCACHE_MAXSIZE="$qs_ccache_want"
  fi
  unset qs_ccache_limit qs_ccache_want qs_ccache_now
  unset -f qs_ccache_size
fi
