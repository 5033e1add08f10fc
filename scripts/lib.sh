# Shared set-up for the demo and test commands. Source it from the repo root.

ORVO_ROOT=$(pwd)
ORVO_BUILD_DIR=${ORVO_BUILD_DIR:-$ORVO_ROOT/build}
export ORVO_BUILD_DIR

# Installs the Debian packages of scripts/debian-packages.txt that are not
# installed yet (apt-get update once, only when something is missing).
orvo_install_deps() {
  local missing=()
  local pkg
  while read -r pkg; do
    case "$pkg" in ''|'#'*) continue ;; esac
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$pkg")
    fi
  done < "$ORVO_ROOT/scripts/debian-packages.txt"
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
}

# Configures (once) and builds everything into $ORVO_BUILD_DIR.
orvo_build() {
  if [ ! -f "$ORVO_BUILD_DIR/build.ninja" ]; then
    cmake -S "$ORVO_ROOT" -B "$ORVO_BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  fi
  cmake --build "$ORVO_BUILD_DIR"
  export PYTHONPATH="$ORVO_BUILD_DIR/python${PYTHONPATH:+:$PYTHONPATH}"
}
