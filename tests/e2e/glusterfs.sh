# A real network file system for the end-to-end tests: a GlusterFS volume of
# one brick, served by a glusterd the test starts itself (no systemd), and
# two FUSE client mounts of it, "host 1" in the test's own network and
# "host 2" in a network namespace of its own behind a veth pair, so that
# its link can be cut. Sourced after lib.sh; everything is torn down when
# the test ends, also on failure. Traffic goes only to the veth pair's own
# addresses.
#
#   gluster_up [VOLUME-OPTION=VALUE...]    the volume, with these set
#   mount_host2_with OPTIONS               host 2 mounted with mount options
#   cut_host2 / join_host2                 host 2's link down and up
#   server_export DIR                      DIR's data file as the server has it, as CSV
#
# $m1 and $m2 are the two mounts; $vehcodes is the program under test and
# $header the first line of its CSV files. Needs root, glusterd, mount.glusterfs
# and ip; skipped (77) otherwise, except where the run says every test must
# run (AUTORATE_REQUIRE_TOOLS, set by CI). Two tests that use it run one at
# a time (ctest's RESOURCE_LOCK glusterfs).

gluster_skip() {
  echo "$*"
  [ -n "${AUTORATE_REQUIRE_TOOLS:-}" ] && exit 1
  exit 77
}
[ "$(id -u)" -eq 0 ] || gluster_skip "not root: no volume can be mounted"
for tool in glusterd gluster mount.glusterfs ip nsenter; do
  command -v "$tool" >/dev/null || gluster_skip "$tool not installed (scripts/install-deps.sh installs it)"
done
[ -c /dev/fuse ] || gluster_skip "no /dev/fuse"
vehcodes=$build/bin/vehcodes
[ -x "$vehcodes" ] || { echo "FAIL: no vehcodes in $build/bin"; exit 1; }
header="manufacturer,model,1975,1976,1977,1978,1979,1980,1981,1982,1983,1984,1985,1986,1987,1988,1989,1990,1991,1992,1993,1994"

volume=autorate$$
netns=autorate$$
veth_host=ar$$h
veth_ns=ar$$n
host1_addr=10.213.77.1
host2_addr=10.213.77.2
gdir=$work/gluster
m1=$gdir/host1
m2=$gdir/host2
started_glusterd=

# The CLI, its hooks' complaints about what this host lacks (SELinux, Samba) kept out of the log.
gcli() { gluster --mode=script "$@" 2>>"$gdir/gluster-cli.log"; }

gluster_down() {
  umount -l "$m1" 2>/dev/null
  umount -l "$m2" 2>/dev/null
  if gcli volume info "$volume" >/dev/null 2>&1; then
    gcli volume stop "$volume" force >/dev/null 2>&1
    gcli volume delete "$volume" >/dev/null 2>&1
  fi
  [ -n "$started_glusterd" ] && kill "$started_glusterd" 2>/dev/null
  # The brick's server process is glusterd's child; it goes with the volume.
  pkill -f "glusterfsd.*$volume" 2>/dev/null
  ip link del "$veth_host" 2>/dev/null
  ip netns del "$netns" 2>/dev/null
  true
}

# The test's own cleanup after ours.
trap 'gluster_down; cleanup' EXIT

gluster_up() {
  mkdir -p "$gdir/brick" "$m1" "$m2"
  ip netns add "$netns" || gluster_skip "no network namespace can be made"
  ip link add "$veth_host" type veth peer name "$veth_ns" || gluster_skip "no veth pair can be made"
  ip link set "$veth_ns" netns "$netns"
  ip addr add "$host1_addr/24" dev "$veth_host"
  ip link set "$veth_host" up
  ip netns exec "$netns" ip addr add "$host2_addr/24" dev "$veth_ns"
  ip netns exec "$netns" ip link set "$veth_ns" up
  ip netns exec "$netns" ip link set lo up
  if ! gcli volume list >/dev/null 2>&1; then
    # Volumes of an earlier test that was killed before its teardown.
    rm -rf /var/lib/glusterd/vols/autorate[0-9]*
    glusterd -N --log-file="$gdir/glusterd.log" >>"$gdir/glusterd.out" 2>&1 &
    started_glusterd=$!
    local deadline=$((SECONDS + 20))
    until gcli volume list >/dev/null 2>&1; do
      [ $SECONDS -lt $deadline ] || { echo "FAIL: glusterd did not come up"; cat "$gdir/glusterd.log"; exit 1; }
      sleep 0.2
    done
  fi
  gcli volume create "$volume" "$host1_addr:$gdir/brick" force >/dev/null || { echo "FAIL: volume create"; exit 1; }
  local setting
  for setting in "$@"; do gcli volume set "$volume" "${setting%%=*}" "${setting#*=}" >/dev/null || { echo "FAIL: volume set $setting"; exit 1; }; done
  gcli volume start "$volume" >/dev/null || { echo "FAIL: volume start"; exit 1; }
  mount -t glusterfs "$host1_addr:/$volume" "$m1" || { echo "FAIL: mount on host 1"; exit 1; }
  [ -n "${host2_options:-}" ] || mount_host2_with ""
}

mount_host2_with() {
  mountpoint -q "$m2" && umount "$m2"
  nsenter --net="/run/netns/$netns" mount -t glusterfs ${1:+-o "$1"} "$host1_addr:/$volume" "$m2" \
    || { echo "FAIL: mount on host 2"; exit 1; }
}

# server_export DIR: the data file as the server holds it (the brick's own
# copy, past every client), exported as CSV: what a test compares with
# what the stations reported, where a client's view may lag behind.
server_export() {
  rm -rf "$gdir/server" && mkdir -p "$gdir/server"
  cp "$gdir/brick/$1/SYMBOLS.AUT" "$gdir/server/" || { echo "FAIL: no SYMBOLS.AUT on the brick"; exit 1; }
  cp "$gdir/brick/$1/SYMBOLS.KWX" "$gdir/server/" 2>/dev/null
  "$build/bin/vehcodes" -C "$gdir/server" --export
}

cut_host2() { ip link set "$veth_host" down; }
join_host2() { ip link set "$veth_host" up; }
