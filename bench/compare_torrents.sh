#!/usr/bin/env bash
# Whole-process comparison of `tolvane-cli torrent-get` with a plain
# libtorrent client (bench/torrent_peer.py fetch: python3-libtorrent, the
# library Tolvane is built on, at its default settings) and transmission-cli,
# in one run: wall time, CPU seconds and peak memory of each program, and the
# ratios of Tolvane against the faster of the other two.
#
#   bench/compare_torrents.sh [size in MiB, default 1024]
#
# One random file is seeded on 127.0.0.1 by a second libtorrent session
# (bench/torrent_peer.py seed), a process of its own with its own folder,
# for the whole run. Each program fetches it into a fresh folder and the
# file's SHA-256 is checked, so that a fast but wrong download wins nothing.
# The seeder's copy stays in the page cache (it cannot be dropped without
# root), so the seed is warm for every program alike.
#
# ROUNDS (default 3) is how many times each program runs: they take turns
# within a round, and each figure printed is the median of its rounds.
# CLIENTS (default "tolvane libtorrent transmission") picks the programs.
#
# Tolvane and the libtorrent client are handed the seeder's address (Tolvane
# through its test lab switches, which also keep it on 127.0.0.1 with DHT,
# LSD, UPnP and NAT-PMP off). transmission-cli takes no peer address and
# drops loopback peers that a tracker names, so its .torrent names the
# seeder's small tracker, and the seeder calls back whoever announces there.
# transmission-cli keeps seeding once it is done: its finish script kills it,
# so that its figures end where its download does.
#
# TOV_CLI names the tolvane-cli to time; the files live in a folder under
# TMPDIR (/tmp by default; TMPDIR=/dev/shm leaves the disk out of it).
# Without TOV_CLI the bench build is brought up to date first
# (scripts/build bench tolvane-cli).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
size_mib=${1:-1024}
if [[ -z ${TOV_CLI:-} ]]; then
  "$root/scripts/build" bench tolvane-cli >&2
fi
cli=${TOV_CLI:-$root/build/bench/bin/tolvane-cli}
[[ -x $cli ]] || { echo "compare: $cli is missing" >&2; exit 1; }
cli=$(realpath "$cli") # the runs below start in their own folder
# The system's Python: python3-libtorrent is a Debian package.
py=/usr/bin/python3
peer_py=$root/bench/torrent_peer.py
for tool in $py transmission-cli timeout /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "compare: $tool is missing: run scripts/setup" >&2; exit 1; }
done
"$py" -c 'import libtorrent' 2>/dev/null || { echo "compare: python3-libtorrent is missing: run scripts/setup" >&2; exit 1; }

echo "load at start: $(uptime)"
work=$(mktemp -d "${TMPDIR:-/tmp}/tov-torrents.XXXXXX")
cleanup() {
  [[ -n ${seed_pid:-} ]] && kill "$seed_pid" 2>/dev/null && wait "$seed_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
mkdir -p "$work/seed" "$work/out" "$work/tmp"
echo "compare: making a $size_mib MiB file and its torrent" >&2
head -c "$((size_mib * 1048576))" /dev/urandom >"$work/seed/file.bin"
want=$(sha256sum "$work/seed/file.bin" | cut -d' ' -f1)
"$cli" torrent-create "$work/seed/file.bin" -o "$work/plain.torrent" >/dev/null

"$py" "$peer_py" seed "$work/plain.torrent" "$work/seed" "$work/ready" >"$work/seed.log" 2>&1 &
seed_pid=$!
for _ in $(seq 600); do
  [[ -f $work/ready ]] && break
  kill -0 "$seed_pid" 2>/dev/null || { echo "compare: the seeder failed:" >&2; cat "$work/seed.log" >&2; exit 1; }
  sleep 0.1
done
[[ -f $work/ready ]] || { echo "compare: the seeder did not start" >&2; exit 1; }
read -r seed_port tracker_port <"$work/ready"
peer=127.0.0.1:$seed_port
"$py" "$peer_py" announce "$work/plain.torrent" "http://127.0.0.1:$tracker_port/announce" "$work/tracker.torrent"

free_port() { "$py" -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
# transmission-cli's settings: on 127.0.0.1 only, no DHT, LSD, PEX or port
# mapping, no speed or ratio limit; the rest its defaults.
transmission_settings() {
  cat <<JSON
{
  "bind-address-ipv4": "127.0.0.1",
  "bind-address-ipv6": "::1",
  "peer-port": $1,
  "peer-port-random-on-start": false,
  "port-forwarding-enabled": false,
  "dht-enabled": false,
  "lpd-enabled": false,
  "pex-enabled": false,
  "blocklist-enabled": false,
  "speed-limit-down-enabled": false,
  "speed-limit-up-enabled": false,
  "alt-speed-enabled": false,
  "ratio-limit-enabled": false,
  "incomplete-dir-enabled": false,
  "rpc-enabled": false,
  "message-level": 1
}
JSON
}
# Its finish script: the end of the download ends transmission-cli, its
# parent (checked by name, so that nothing else is ever killed).
cat >"$work/transmission-done.sh" <<'SH'
#!/bin/sh
[ "$(ps -o comm= -p "$PPID")" = transmission-cl ] && kill -KILL "$PPID"
SH
chmod +x "$work/transmission-done.sh"

# run NAME COMMAND... : times one download into a fresh folder, checks its
# file, keeps its figures. Every program has an hour at most.
declare -A walls cpus peaks
run() {
  local name=$1; shift
  rm -rf "$work/out" "$work/tmp" && mkdir -p "$work/out" "$work/tmp"
  # Every run starts on a settled disk: the last run's file, still being
  # written back or freed, would otherwise slow whichever program comes next.
  sync
  local status=0
  (cd "$work/out" && /usr/bin/time -f '%e %U %S %M' -o "$work/time.txt" timeout -s KILL 3600 "$@" \
    >"$work/run.log" 2>&1) || status=$?
  # transmission-cli ends by its finish script's kill: judged by its file.
  if [[ $status -ne 0 && $name != transmission ]]; then
    echo "compare: $name failed ($status):" >&2; tail -5 "$work/run.log" >&2; return 0
  fi
  if [[ $(sha256sum "$work/out/file.bin" 2>/dev/null | cut -d' ' -f1) != "$want" ]]; then
    echo "compare: $name wrote a wrong file (or none; exit $status):" >&2; tail -3 "$work/run.log" >&2
    return 0
  fi
  local w u s m
  # After a kill, time writes a line of its own before the figures.
  read -r w u s m < <(tail -1 "$work/time.txt")
  walls[$name]+=" $w" cpus[$name]+=" $(echo "$u + $s" | bc -l)" peaks[$name]+=" $m"
}
run_tolvane() {
  TMPDIR=$work/tmp TOV_OFFSCREEN=1 TOV_LAB_PEERS=$peer run tolvane "$cli" torrent-get -o "$work/out" "$work/plain.torrent"
}
run_libtorrent() {
  run libtorrent "$py" "$peer_py" fetch "$work/plain.torrent" "$work/out" "$peer"
}
run_transmission() {
  local config=$work/transmission
  rm -rf "$config" && mkdir -p "$config"
  transmission_settings "$(free_port)" >"$config/settings.json"
  run transmission transmission-cli -g "$config" -w "$work/out" -f "$work/transmission-done.sh" \
    -D -U -M "$work/tracker.torrent"
}
# median VALUES... : the middle value (the lower middle of an even count).
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END {if (NR) print v[int((NR+1)/2)]}'; }
# ratio A B : A over B, or n/a when either is missing.
ratio() { [[ -n ${1:-} && -n ${2:-} ]] && printf '%.2f' "$(echo "$1 / $2" | bc -l)" || printf 'n/a'; }

rounds=${ROUNDS:-3}
echo "== torrent: $size_mib MiB from a libtorrent seeder on 127.0.0.1, $rounds rounds (the seed is warm for all)"
clients=${CLIENTS:-tolvane libtorrent transmission}
for _ in $(seq "$rounds"); do
  for client in $clients; do
    case $client in
      tolvane) run_tolvane ;;
      libtorrent) run_libtorrent ;;
      transmission) run_transmission ;;
      *) echo "compare: no client $client (tolvane, libtorrent, transmission)" >&2; exit 2 ;;
    esac
  done
done
declare -A wall cpu peak
for name in tolvane libtorrent transmission; do
  [[ -n ${walls[$name]:-} ]] || continue
  # shellcheck disable=SC2086 # the lists are numbers split on purpose
  wall[$name]=$(median ${walls[$name]}) cpu[$name]=$(median ${cpus[$name]}) peak[$name]=$(median ${peaks[$name]})
  printf '%-12s %8.2f s wall %8.2f s cpu %8d KiB peak   (walls:%s)\n' \
    "$name" "${wall[$name]}" "${cpu[$name]}" "${peak[$name]}" "${walls[$name]}"
done
best=libtorrent
if [[ -n ${wall[transmission]:-} && ( -z ${wall[libtorrent]:-} ||
  $(echo "${wall[transmission]} < ${wall[libtorrent]}" | bc -l) -eq 1 ) ]]; then
  best=transmission
fi
echo "   tolvane/$best (the faster other): wall $(ratio "${wall[tolvane]:-}" "${wall[$best]:-}")," \
  "cpu $(ratio "${cpu[tolvane]:-}" "${cpu[$best]:-}")," \
  "peak memory $(ratio "${peak[tolvane]:-}" "${peak[$best]:-}")"
echo "load at end: $(uptime)"
