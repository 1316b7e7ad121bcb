#!/usr/bin/env bash
# setup-and-run --site: a tiny tree of one's own is laid out, indexed and
# searchable over HTTP; a tree inside the web root it would replace is refused.
#   own_site_test.sh SOURCE_DIR BIN_DIR
set -euo pipefail
source_dir=$1
export QS_BIN=$2
work=$(mktemp -d)
# shellcheck source=../support/host_script.sh
source "$source_dir/tests/support/host_script.sh"

mkdir -p "$work/site/docs"
printf '<html><head><title>Harbour</title></head><body>The lighthouse keeper.</body></html>\n' >"$work/site/index.htm"
printf '<html><head><title>Tides</title></head><body>Tide tables of the lighthouse.</body></html>\n' >"$work/site/docs/tides.htm"
port=$(free_port)

: >"$work/host.log"
"$source_dir/scripts/setup-and-run" --site "$work/site" --port "$port" --domain "docs.example.org" \
  --host-dir "$work/host" >"$work/host.log" 2>&1 &
host_pid=$!
wait_until_listening "setup-and-run ended before the host listened"
grep -q "Listening on" "$work/host.log" || fail "no \"Listening on\""

page=$(curl -sf "http://127.0.0.1:$port/WGScoutex.htm?KeyWord=lighthouse") || fail "search request failed"
for want in "docs.example.org/index.htm" "docs.example.org/docs/tides.htm"; do
  grep -qi "$want" <<<"$page" || fail "the result page lacks $want"
done
curl -sf "http://127.0.0.1:$port/Scoutex.htm" >/dev/null || fail "no start page"
[[ -f $work/site/Scoutex.htm ]] && fail "the start page was written into the page tree"

stop_host "the host did not stop in order"

# Laying out over the tree it came from would delete it.
if "$source_dir/scripts/setup-and-run" --site "$work/host/WGSERV/WWW" --port "$port" --host-dir "$work/host" \
  >"$work/refused.log" 2>&1; then
  fail "a tree inside the web root was accepted"
fi
[[ -f $work/host/WGSERV/WWW/index.htm ]] || fail "the refused run deleted the web root"

for bad in "--port" "--port 70000" "--site $work/missing" "--bogus"; do
  # shellcheck disable=SC2086
  if "$source_dir/scripts/setup-and-run" $bad >"$work/usage.log" 2>&1; then fail "accepted: $bad"; fi
  [[ $(tail -1 "$work/usage.log") == setup-and-run:* ]] || fail "no reason given for: $bad"
done
"$source_dir/scripts/setup-and-run" --help | grep -q -- "--site DIR" || fail "--help lacks --site"
echo "ok"
