#!/usr/bin/env bash
# Whole-process comparison of `tolvane-cli get` with aria2c, axel and curl on
# one local nginx, in one run: wall time, CPU seconds and peak memory of each
# program, and the ratios against the best other downloader.
#
#   bench/compare_downloaders.sh [size in MiB, default 1024]
#
# ROUNDS (default 3) is how many times each scenario runs: the programs take
# turns within a round, and each figure printed is the median of its rounds,
# so that a moment of load on the machine falls on no one program alone.
#
# TOV_CLI names the tolvane-cli to time. WHERE says where the downloaded
# files go: `disk` (the default) puts them where a user's downloads go (a
# folder made in DOWNLOADS_DIR, else the desktop's download folder, else
# HOME), `memory` in /dev/shm, which leaves the disk out of it, and `both`
# runs every scenario in each and prints both. The served file lives under
# TMPDIR (/tmp by default). Each placement first says how long the drive
# itself takes to write the file and make it durable (dd, fdatasync): a
# downloader that reports a file only once it is on the disk can finish no
# sooner, while curl, axel and aria2c leave their files in the page cache;
# `curl-durable` is curl followed by an fdatasync of its file, the same
# promise as Tolvane's.
#
# Scenarios: 16 connections each held by nginx to 20 MB/s (the ideal is
# 16 x 20 MB/s), and the same file with no limit (beside curl's single
# connection), then the same file from a local vsftpd over 1 and 8 FTP
# sessions beside curl and aria2c -x8. Without TOV_CLI the release build is
# brought up to date first (scripts/build release). The disk placement ends
# with the goals it is held to: with limits at most 1.00 of the best other
# program, without at most 1.05 of curl, one FTP session at most 1.05 of
# curl, peak memory at most 1.00 of aria2c.
#
# ONLY=memory runs what the peak memory goal reads alone (16 connections
# held to 20 MB/s and 8 FTP sessions, Tolvane beside aria2c) and holds the
# disk placement to that goal only: a peak is steady from one run to the
# next where the times on a busy machine are not (.ci/run checks it so).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
size_mib=${1:-1024}
if [[ -z ${TOV_CLI:-} ]]; then
  "$root/scripts/build" release tolvane-cli tolvane >&2
fi
cli=${TOV_CLI:-$root/build/release/bin/tolvane-cli}
[[ -x $cli ]] || { echo "compare: $cli is missing" >&2; exit 1; }
cli=$(realpath "$cli") # the runs below start in their own folder
for tool in nginx /usr/sbin/vsftpd aria2c axel curl /usr/bin/time; do
  command -v "$tool" >/dev/null || [[ -x $tool ]] || { echo "compare: $tool is missing: run scripts/setup" >&2; exit 1; }
done

# download_folder: where a user's downloads go.
download_folder() {
  local dir=${DOWNLOADS_DIR:-}
  [[ -z $dir ]] && command -v xdg-user-dir >/dev/null && dir=$(xdg-user-dir DOWNLOAD 2>/dev/null || true)
  [[ -z $dir || ! -d $dir ]] && dir=$HOME/Downloads
  [[ -d $dir ]] || dir=$HOME
  printf '%s\n' "$dir"
}
only=${ONLY:-}
[[ -z $only || $only == memory ]] || { echo "compare: ONLY is memory or unset" >&2; exit 1; }
declare -a places=()
case ${WHERE:-disk} in
  disk) places=(disk) ;;
  memory) places=(memory) ;;
  both) places=(disk memory) ;;
  *) echo "compare: WHERE is disk, memory or both" >&2; exit 1 ;;
esac

work=$(mktemp -d "${TMPDIR:-/tmp}/tov-compare.XXXXXX")
declare -a outs=()
cleanup() {
  [[ -f $work/nginx.pid ]] && kill "$(cat "$work/nginx.pid")" 2>/dev/null || true
  [[ -n ${ftpd_pid:-} ]] && kill "$ftpd_pid" 2>/dev/null && wait "$ftpd_pid" 2>/dev/null || true
  rm -rf "$work" "${outs[@]}"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
mkdir -p "$work/www" "$work/logs" "$work/tmp"
echo "compare: making a $size_mib MiB file" >&2
head -c "$((size_mib * 1048576))" /dev/urandom >"$work/www/file.bin"
want=$(sha256sum "$work/www/file.bin" | cut -d' ' -f1)

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
port=$(free_port)
user_line=""
[[ $(id -u) -eq 0 ]] && user_line="user root;"
# As many workers as connections, each with its own listening socket
# (reuseport), so that the kernel spreads a client's connections over them:
# with two workers sharing one socket, the worker that won most of the 16
# accepts ran out of CPU and served its connections up to 5% below the
# limit, and the figures measured nginx's split rather than the client.
cat >"$work/nginx.conf" <<CONF
$user_line
daemon on;
worker_processes 16;
pid $work/nginx.pid;
error_log $work/logs/error.log warn;
events { worker_connections 1024; }
http {
  access_log off;
  sendfile on;
  client_body_temp_path $work/tmp/body; proxy_temp_path $work/tmp/proxy;
  fastcgi_temp_path $work/tmp/fastcgi; uwsgi_temp_path $work/tmp/uwsgi; scgi_temp_path $work/tmp/scgi;
  server {
    listen 127.0.0.1:$port reuseport;
    root $work/www;
    location /limited/ { alias $work/www/; limit_rate 20m; }
    location /free/ { alias $work/www/; }
  }
}
CONF
nginx -p "$work" -c "$work/nginx.conf"
for _ in $(seq 50); do curl -sf -o /dev/null "http://127.0.0.1:$port/free/file.bin" -r 0-0 && break; sleep 0.1; done

# run NAME COMMAND... : times one download, checks its file, keeps its figures.
declare -A walls cpus peaks
run() {
  local name=$1; shift
  rm -rf "$out" && mkdir -p "$out"
  # Every run starts on a settled disk: the last run's file, still being
  # written back or freed, would otherwise slow whichever program comes next.
  sync
  if ! (cd "$out" && /usr/bin/time -f '%e %U %S %M' -o "$work/time.txt" "$@" >"$work/run.log" 2>&1); then
    echo "compare: $name failed:" >&2; tail -5 "$work/run.log" >&2; return 0
  fi
  if [[ $(sha256sum "$out/file.bin" 2>/dev/null | cut -d' ' -f1) != "$want" ]]; then
    echo "compare: $name wrote a wrong file" >&2; return 0
  fi
  local w u s m
  read -r w u s m <"$work/time.txt"
  walls[$name]+=" $w" cpus[$name]+=" $(echo "$u + $s" | bc -l)" peaks[$name]+=" $m"
}
# median VALUES... : the middle value (the lower middle of an even count).
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END {if (NR) print v[int((NR+1)/2)]}'; }
# settle NAME... : the medians of each program's rounds into wall, cpu and
# peak, printed with every round's wall time.
declare -A wall cpu peak
settle() {
  local name
  for name in "$@"; do
    [[ -n ${walls[$name]:-} ]] || continue
    # shellcheck disable=SC2086 # the lists are numbers split on purpose
    wall[$name]=$(median ${walls[$name]}) cpu[$name]=$(median ${cpus[$name]}) peak[$name]=$(median ${peaks[$name]})
    printf '%-12s %8.2f s wall %8.2f s cpu %8d KiB peak   (walls:%s)\n' \
      "$name" "${wall[$name]}" "${cpu[$name]}" "${peak[$name]}" "${walls[$name]}"
  done
}
rounds=${ROUNDS:-3}
# start_scenario: forgets the last scenario's figures.
start_scenario() { unset walls cpus peaks wall cpu peak; declare -gA walls cpus peaks wall cpu peak; }
# ratio A B : A over B, or n/a when either is missing.
ratio() { [[ -n ${1:-} && -n ${2:-} ]] && printf '%.2f' "$(echo "$1 / $2" | bc -l)" || printf 'n/a'; }

# vsftpd in the foreground as a child of this script, anonymous, passive
# mode, running as the user who starts it.
ftp_port=$(free_port)
mkdir -p "$work/ftp/empty"
cat >"$work/ftp/vsftpd.conf" <<CONF
listen=YES
listen_address=127.0.0.1
listen_port=$ftp_port
background=NO
run_as_launching_user=YES
anonymous_enable=YES
no_anon_password=YES
anon_root=$work/www
local_enable=NO
write_enable=NO
secure_chroot_dir=$work/ftp/empty
connect_from_port_20=NO
seccomp_sandbox=NO
xferlog_enable=NO
syslog_enable=NO
vsftpd_log_file=$work/ftp/vsftpd.log
pasv_enable=YES
port_enable=NO
max_clients=64
max_per_ip=64
CONF
/usr/sbin/vsftpd "$work/ftp/vsftpd.conf" >"$work/ftp/output.txt" 2>&1 &
ftpd_pid=$!
for _ in $(seq 50); do curl -sf -o /dev/null "ftp://127.0.0.1:$ftp_port/file.bin" -r 0-0 && break; sleep 0.1; done

# goal NAME VALUE MOST : one line of the disk placement's check.
failed=0
goal() {
  local verdict=met
  if [[ $2 == n/a ]] || (($(echo "$2 > $3" | bc -l))); then verdict=MISSED failed=1; fi
  printf '   %-40s %5s (at most %s) %s\n' "$1" "$2" "$3" "$verdict"
}

# compare_in PLACE: every scenario with the downloads in PLACE.
compare_in() {
  local place=$1 base
  if [[ $place == memory ]]; then base=/dev/shm; else base=$(download_folder); fi
  out=$(mktemp -d "$base/tov-compare-out.XXXXXX")
  outs+=("$out")
  local fs
  fs=$(stat -f -c %T "$out")
  echo "=== the downloads on the $place: $out ($fs)"
  sync
  /usr/bin/time -f '%e' -o "$work/dd.txt" dd if="$work/www/file.bin" of="$out/dd.bin" bs=1M conv=fdatasync 2>/dev/null
  rm -f "$out/dd.bin"
  echo "   the drive writes the file and makes it durable (dd, fdatasync) in $(cat "$work/dd.txt") s"

  local scenario url best limited_wall free_wall ftp_wall peak_ratios=()
  local scenarios=(limited free)
  [[ $only == memory ]] && scenarios=(limited)
  for scenario in "${scenarios[@]}"; do
    url="http://127.0.0.1:$port/$scenario/file.bin"
    echo "== $scenario: $size_mib MiB, 16 connections$([[ $scenario == limited ]] && echo ', 20 MB/s each')"
    start_scenario
    for _ in $(seq "$rounds"); do
      run tolvane-16 "$cli" get -c 16 -o "$out" "$url"
      run aria2c-16 aria2c -q -x16 -s16 -k1M --file-allocation=none -d "$out" -o file.bin "$url"
      [[ $only == memory ]] && continue
      run axel-16 axel -q -n 16 -o "$out/file.bin" "$url"
      if [[ $scenario == free ]]; then
        run curl-1 curl -sf -o "$out/file.bin" "$url"
        run curl-durable sh -c 'curl -sf -o "$1/file.bin" "$2" && sync -d "$1/file.bin"' curl "$out" "$url"
      fi
    done
    settle tolvane-16 aria2c-16 axel-16 curl-1 curl-durable
    best=aria2c-16
    if [[ -n ${wall[axel-16]:-} && ( -z ${wall[aria2c-16]:-} || $(echo "${wall[axel-16]} < ${wall[aria2c-16]}" | bc -l) -eq 1 ) ]]; then
      best=axel-16
    fi
    echo "   wall tolvane/$best $(ratio "${wall[tolvane-16]:-}" "${wall[$best]:-}")," \
      "cpu tolvane/aria2c $(ratio "${cpu[tolvane-16]:-}" "${cpu[aria2c-16]:-}")," \
      "peak memory tolvane/aria2c $(ratio "${peak[tolvane-16]:-}" "${peak[aria2c-16]:-}")"
    peak_ratios+=("$(ratio "${peak[tolvane-16]:-}" "${peak[aria2c-16]:-}")")
    if [[ $scenario == limited ]]; then
      ideal=$(echo "$size_mib / (16 * 20)" | bc -l)
      printf '   ideal wall %.2f s, tolvane/ideal %s\n' "$ideal" "$(ratio "${wall[tolvane-16]:-}" "$ideal")"
      limited_wall=$(ratio "${wall[tolvane-16]:-}" "${wall[$best]:-}")
    else
      echo "   wall tolvane/curl $(ratio "${wall[tolvane-16]:-}" "${wall[curl-1]:-}")," \
        "tolvane/curl-durable $(ratio "${wall[tolvane-16]:-}" "${wall[curl-durable]:-}")"
      free_wall=$(ratio "${wall[tolvane-16]:-}" "${wall[curl-1]:-}")
    fi
  done

  url="ftp://127.0.0.1:$ftp_port/file.bin"
  echo "== ftp: $size_mib MiB from vsftpd, 1 and 8 sessions"
  start_scenario
  for _ in $(seq "$rounds"); do
    if [[ $only != memory ]]; then
      run tolvane-1 "$cli" get -c 1 -o "$out" "$url"
      run curl-1 curl -sf -o "$out/file.bin" "$url"
      run curl-durable sh -c 'curl -sf -o "$1/file.bin" "$2" && sync -d "$1/file.bin"' curl "$out" "$url"
    fi
    run tolvane-8 "$cli" get -c 8 -o "$out" "$url"
    run aria2c-8 aria2c -q -x8 -s8 -k1M --file-allocation=none -d "$out" -o file.bin "$url"
  done
  settle tolvane-1 curl-1 curl-durable tolvane-8 aria2c-8
  echo "   wall tolvane-8/aria2c-8 $(ratio "${wall[tolvane-8]:-}" "${wall[aria2c-8]:-}")," \
    "cpu $(ratio "${cpu[tolvane-8]:-}" "${cpu[aria2c-8]:-}")," \
    "peak memory $(ratio "${peak[tolvane-8]:-}" "${peak[aria2c-8]:-}")"
  echo "   wall tolvane-1/curl-1 $(ratio "${wall[tolvane-1]:-}" "${wall[curl-1]:-}")," \
    "cpu $(ratio "${cpu[tolvane-1]:-}" "${cpu[curl-1]:-}")," \
    "peak memory $(ratio "${peak[tolvane-1]:-}" "${peak[curl-1]:-}")," \
    "wall tolvane-1/curl-durable $(ratio "${wall[tolvane-1]:-}" "${wall[curl-durable]:-}")"
  ftp_wall=$(ratio "${wall[tolvane-1]:-}" "${wall[curl-1]:-}")
  peak_ratios+=("$(ratio "${peak[tolvane-8]:-}" "${peak[aria2c-8]:-}")")

  if [[ $place == disk ]]; then
    local most_peak
    most_peak=$(printf '%s\n' "${peak_ratios[@]}" | sort -g | tail -1)
    echo "== the goals on the disk"
    if [[ $only != memory ]]; then
      goal "16 x 20 MB/s, wall against the best other" "$limited_wall" 1.00
      goal "no limit, wall against curl" "$free_wall" 1.05
      goal "FTP, one session, wall against curl" "$ftp_wall" 1.05
    fi
    goal "peak memory against aria2c (the most)" "$most_peak" 1.00
  fi
}

echo "load at start: $(uptime)"
for place in "${places[@]}"; do
  compare_in "$place"
done
echo "load at end: $(uptime)"
exit "$failed"
