# Shared by scripts/run, scripts/test and scripts/bench. Source it; do not run it.
set -euo pipefail

QM_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
export QM_ROOT
export LANG=C.UTF-8
export LC_CTYPE=C.UTF-8
export CCACHE_BASEDIR="$QM_ROOT"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_NOHASHDIR=1

# What building and running the program need (scripts/run): the build tools, Qt, the
# engines' client libraries and unixODBC with the drivers a user's data sources name, the
# spreadsheet layer's libraries, the Japanese fonts, xdg-open for a written workbook, and
# what Pairwell binds the file types with.
QM_RUN_PACKAGES=(
  cmake ninja-build g++ ccache pkg-config
  qt6-base-dev libgl-dev qt6-translations-l10n
  libpq-dev libmariadb-dev
  unixodbc unixodbc-dev odbc-postgresql odbc-mariadb libsqliteodbc sqlite3
  zlib1g-dev libminizip-dev libssl-dev libpugixml-dev
  fonts-vlgothic fonts-ipafont-gothic fonts-ipafont-mincho
  xdg-utils desktop-file-utils shared-mime-info
)
# What the tests, the benchmarks and the pictures add (scripts/test, scripts/bench,
# scripts/servers, scripts/screens): the test servers, googletest and the benchmark
# libraries, a real window and its screenshots, the independent workbook readers, clang
# for the fuzz targets, and gio for the desktop-binding tests.
QM_TEST_PACKAGES=(
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  postgresql mariadb-server
  xvfb xauth imagemagick x11-utils python3 python3-openpyxl
  xdotool  # scripts/screens drives the program under Xvfb for the README's pictures
  python3-msoffcrypto-tool libreoffice-calc-nogui poppler-utils libxlsxwriter-dev
  clang
  libglib2.0-bin
)
QM_PACKAGES=("${QM_RUN_PACKAGES[@]}" "${QM_TEST_PACKAGES[@]}")

qm_as_root() {
  if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs the packages named (all of QM_PACKAGES when none is) that are missing; apt-get
# update runs once, only when needed. QM_INSTALLED holds the packages it installed (none
# when nothing was missing).
QM_INSTALLED=()
qm_install() {
  local missing=()
  local p
  local wanted=("$@")
  [ ${#wanted[@]} -gt 0 ] || wanted=("${QM_PACKAGES[@]}")
  for p in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "installing: ${missing[*]}"
    qm_as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    qm_as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
  QM_INSTALLED=("${missing[@]}")
}

# The folder the program keeps its data folders in: $XDG_DATA_HOME/quarrymind/ when
# that is an absolute path, else $HOME/.local/share/quarrymind/.
qm_data_folder() {
  local base
  case "${XDG_DATA_HOME:-}" in
    /*) base=$XDG_DATA_HOME ;;
    *) base="$HOME/.local/share" ;;
  esac
  echo "${base%/}/quarrymind/"
}

# QM_JOBS caps parallel build and test jobs (default: the number of cores).
qm_jobs() {
  if [ -n "${QM_JOBS:-}" ]; then echo "$QM_JOBS"; return; fi
  local n
  n=$(nproc 2>/dev/null || echo 2)
  echo "$n"
}

# qm_build <build dir> [cmake options...]
qm_build() {
  local dir=$1
  shift
  cmake -S "$QM_ROOT" -B "$dir" -G Ninja "$@"
  cmake --build "$dir" -j "$(qm_jobs)"
}
