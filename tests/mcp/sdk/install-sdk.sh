#!/usr/bin/env bash
# install-sdk.sh DIR: installs the official MCP client SDK from npm, at one
# pinned version, into DIR (a folder of the build tree, never globally).
# Does nothing when that version is there already; parallel callers wait for
# the first one.
set -euo pipefail
dir=$1
version=1.32.2
package="$dir/node_modules/@modelcontextprotocol/sdk/package.json"
mkdir -p "$dir"
exec 9>"$dir/.install-lock"
flock 9
if [[ -f $package ]] && grep -q "\"version\": \"$version\"" "$package"; then
  exit 0
fi
npm install --prefix "$dir" --no-audit --no-fund --no-update-notifier --save-exact "@modelcontextprotocol/sdk@$version" >&2
