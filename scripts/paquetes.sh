# Sourced by the set-up scripts: installs the Debian packages named that are
# not installed yet (apt-get update only when something is missing).
sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
instalar_paquetes() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  ((${#missing[@]})) || return 0
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
}
