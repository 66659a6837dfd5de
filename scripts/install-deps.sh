#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, if any is
# missing. Runs apt-get only when something is missing; uses sudo when not root.
# A package counts as there only when it is installed, not merely known to
# dpkg (removed but not purged packages still answer dpkg -s).
set -euo pipefail
# GlusterFS, iproute2 and nsenter (util-linux): the network file system and
# the second host that the multi-host tests start themselves.
need=(cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev
  tmux dpkg-dev build-essential debhelper lintian file time
  glusterfs-server glusterfs-client iproute2 util-linux)
missing=()
for pkg in "${need[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq "${missing[@]}"
