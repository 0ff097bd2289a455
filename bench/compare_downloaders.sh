#!/usr/bin/env bash
# Whole-process comparison of `tolvane-cli get` with aria2c, axel and curl on
# one local nginx, in one run: wall time, CPU seconds and peak memory of each
# program, and the ratios against the best other downloader.
#
#   bench/compare_downloaders.sh [size in MiB, default 1024]
#
# Scenarios: 16 connections each held by nginx to 20 MB/s (the ideal is
# 16 x 20 MB/s), and the same file with no limit (beside curl's single
# connection). Needs a release build: scripts/build release.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
size_mib=${1:-1024}
cli=${TOV_CLI:-$root/build/release/bin/tolvane-cli}
[[ -x $cli ]] || { echo "compare: build first: scripts/build release ($cli is missing)" >&2; exit 1; }
for tool in nginx aria2c axel curl /usr/bin/time; do
  command -v "$tool" >/dev/null || [[ -x $tool ]] || { echo "compare: $tool is missing: run scripts/setup" >&2; exit 1; }
done

work=$(mktemp -d /tmp/tov-compare.XXXXXX)
cleanup() {
  [[ -f $work/nginx.pid ]] && kill "$(cat "$work/nginx.pid")" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/www" "$work/logs" "$work/tmp" "$work/out"
echo "compare: making a $size_mib MiB file" >&2
head -c "$((size_mib * 1048576))" /dev/urandom >"$work/www/file.bin"
want=$(sha256sum "$work/www/file.bin" | cut -d' ' -f1)

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
user_line=""
[[ $(id -u) -eq 0 ]] && user_line="user root;"
cat >"$work/nginx.conf" <<CONF
$user_line
daemon on;
worker_processes 2;
pid $work/nginx.pid;
error_log $work/logs/error.log warn;
events { worker_connections 1024; }
http {
  access_log off;
  sendfile on;
  client_body_temp_path $work/tmp/body; proxy_temp_path $work/tmp/proxy;
  fastcgi_temp_path $work/tmp/fastcgi; uwsgi_temp_path $work/tmp/uwsgi; scgi_temp_path $work/tmp/scgi;
  server {
    listen 127.0.0.1:$port;
    root $work/www;
    location /limited/ { alias $work/www/; limit_rate 20m; }
    location /free/ { alias $work/www/; }
  }
}
CONF
nginx -p "$work" -c "$work/nginx.conf"
for _ in $(seq 50); do curl -sf -o /dev/null "http://127.0.0.1:$port/free/file.bin" -r 0-0 && break; sleep 0.1; done

# run NAME COMMAND... : times one download, checks its file, keeps its figures.
declare -A wall cpu peak
run() {
  local name=$1; shift
  rm -rf "$work/out" && mkdir -p "$work/out"
  if ! (cd "$work/out" && /usr/bin/time -f '%e %U %S %M' -o "$work/time.txt" "$@" >"$work/run.log" 2>&1); then
    echo "compare: $name failed:" >&2; tail -5 "$work/run.log" >&2; return 0
  fi
  if [[ $(sha256sum "$work/out/file.bin" 2>/dev/null | cut -d' ' -f1) != "$want" ]]; then
    echo "compare: $name wrote a wrong file" >&2; return 0
  fi
  local w u s m
  read -r w u s m <"$work/time.txt"
  wall[$name]=$w cpu[$name]=$(echo "$u + $s" | bc -l) peak[$name]=$m
  printf '%-12s %8.2f s wall %8.2f s cpu %8d KiB peak\n' "$name" "$w" "${cpu[$name]}" "$m"
}
# ratio A B : A over B, or n/a when either is missing.
ratio() { [[ -n ${1:-} && -n ${2:-} ]] && printf '%.2f' "$(echo "$1 / $2" | bc -l)" || printf 'n/a'; }

for scenario in limited free; do
  url="http://127.0.0.1:$port/$scenario/file.bin"
  echo "== $scenario: $size_mib MiB, 16 connections$([[ $scenario == limited ]] && echo ', 20 MB/s each')"
  unset wall cpu peak; declare -A wall cpu peak
  run tolvane-16 "$cli" get -c 16 -o "$work/out" "$url"
  run aria2c-16 aria2c -q -x16 -s16 -k1M --file-allocation=none -d "$work/out" -o file.bin "$url"
  run axel-16 axel -q -n 16 -o "$work/out/file.bin" "$url"
  [[ $scenario == free ]] && run curl-1 curl -sf -o "$work/out/file.bin" "$url"
  best=aria2c-16
  if [[ -n ${wall[axel-16]:-} && ( -z ${wall[aria2c-16]:-} || $(echo "${wall[axel-16]} < ${wall[aria2c-16]}" | bc -l) -eq 1 ) ]]; then
    best=axel-16
  fi
  echo "   wall tolvane/$best $(ratio "${wall[tolvane-16]:-}" "${wall[$best]:-}")," \
    "cpu tolvane/aria2c $(ratio "${cpu[tolvane-16]:-}" "${cpu[aria2c-16]:-}")," \
    "peak memory tolvane/aria2c $(ratio "${peak[tolvane-16]:-}" "${peak[aria2c-16]:-}")"
  if [[ $scenario == limited ]]; then
    ideal=$(echo "$size_mib / (16 * 20)" | bc -l)
    printf '   ideal wall %.2f s, tolvane/ideal %s\n' "$ideal" "$(ratio "${wall[tolvane-16]:-}" "$ideal")"
  else
    echo "   wall tolvane/curl $(ratio "${wall[tolvane-16]:-}" "${wall[curl-1]:-}")"
  fi
done
