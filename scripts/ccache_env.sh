# Sourced by the build scripts. Paths under the checkout are hashed relative to
# its root and the working directory is left out of the hash, so a fresh clone
# in another folder hits the cache that an earlier clone filled.
PV_ROOT="${PV_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
export CCACHE_BASEDIR="$PV_ROOT"
export CCACHE_NOHASHDIR=1
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-8G}"
# A fresh clone's files are all new: their times must not keep the direct
# mode from hitting.
export CCACHE_SLOPPINESS="time_macros,include_file_mtime,include_file_ctime"
# Qt's test library defines the test's source and build folders on every
# compile of a binary that links it; no test reads them (no QFINDTESTDATA),
# and their absolute paths would keep every clone from sharing those objects.
export CCACHE_IGNOREOPTIONS="-DQT_TESTCASE_BUILDDIR=* -DQT_TESTCASE_SOURCEDIR=*"
