#!/usr/bin/env bash
# The .deb: its contents and control fields, its units, and the installed
# layout at work (the host found through bin/wghost loads the module, serves a
# search of the laid-out site, and a second lay-out keeps the sysop's files).
#   package_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build_dir=$2
"$source_dir/scripts/install-deps" dpkg-dev curl groff-base python3 >/dev/null
work=$(mktemp -d)
# shellcheck source=../support/host_script.sh
source "$source_dir/tests/support/host_script.sh"

cpack -G DEB -B "$work/out" --config "$build_dir/CPackConfig.cmake" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack failed"; }
deb=$(echo "$work"/out/qs-www_*.deb)
[[ -f $deb ]] || fail "no qs-www_*.deb"

dpkg-deb -c "$deb" | awk '{print $6}' | sed 's#^\./#/#' >"$work/contents"
for path in /usr/bin/indexer /usr/bin/indextest /usr/bin/msgsets /usr/bin/msgcomp /usr/bin/wghost \
  /usr/lib/qs_www/wghost /usr/lib/qs_www/QS_WWW.so /usr/lib/qs_www/libwghost_services.so \
  /usr/lib/systemd/system/qs-www.service /usr/lib/systemd/system/qs-www-index.service \
  /usr/lib/systemd/system/qs-www-index.timer \
  /usr/share/man/man1/indexer.1 /usr/share/man/man1/indextest.1 /usr/share/man/man1/msgsets.1 \
  /usr/share/man/man1/msgcomp.1 /usr/share/man/man1/wghost.1 \
  /usr/share/qs_www/QS_WWW.MSG /usr/share/qs_www/GALWEBD.MSG /usr/share/qs_www/QS_WWW.MDF \
  /usr/share/qs_www/MJRBBS.CFG /usr/share/qs_www/Scoutex.htm /usr/share/qs_www/graphics/SCOUTEX.GIF \
  /usr/share/qs_www/site/index.htm /usr/share/qs_www/lay-out-service-host; do
  grep -qx "$path" "$work/contents" || fail "the package lacks $path"
done

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == qs-www ]] || fail "Package is $(field Package)"
[[ $(field Architecture) == "$(dpkg --print-architecture)" ]] || fail "Architecture is $(field Architecture)"
[[ -n $(field Version) && -n $(field Maintainer) && -n $(field Description) ]] || fail "a control field is empty"
for dependency in libc6 libsqlite3-0 adduser; do
  grep -Eq "(^|, )$dependency( |,|$)" <<<"$(field Depends)" || fail "Depends lacks $dependency: $(field Depends)"
done
dpkg-deb -I "$deb" >"$work/info"
for script in postinst prerm postrm; do
  grep -q " $script " "$work/info" || fail "no $script"
done

root=$work/root
dpkg-deb -x "$deb" "$root"
for page in "$root"/usr/share/man/man1/*.1; do
  warnings=$(LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z "$page" 2>&1)
  [[ -z $warnings ]] || fail "$page: $warnings"
done

if command -v systemd-analyze >/dev/null; then
  # Verified inside the unpacked package, so the programs the units name are
  # there; the machine's own units give the targets they hang on.
  cp -rn /usr/lib/systemd/system/. "$root/usr/lib/systemd/system/"
  units=("$root"/usr/lib/systemd/system/qs-www*)
  report=$(systemd-analyze verify --man=no --root="$root" "${units[@]}" 2>&1) || fail "systemd-analyze: $report"
  [[ -z $report ]] || fail "systemd-analyze: $report"
else
  echo "systemd-analyze is not here: the units are not verified"
fi

# The service's host directory, as the maintainer scripts lay it out.
drive_c=$work/var
"$root/usr/share/qs_www/lay-out-service-host" "$drive_c"
host_dir=$drive_c/WGSERV
printf 'a sysop page about lighthouses\n' >"$host_dir/WWW/index.htm"
printf 'WEBADDR {10.0.0.1} S changed\n' >"$host_dir/GALWEBD.MSG"
"$root/usr/share/qs_www/lay-out-service-host" "$drive_c"
grep -q lighthouses "$host_dir/WWW/index.htm" || fail "a second lay-out overwrote a page"
grep -q 10.0.0.1 "$host_dir/GALWEBD.MSG" || fail "a second lay-out overwrote the settings"
cp "$root/usr/share/qs_www/GALWEBD.MSG" "$root/usr/share/qs_www/site/index.htm" "$work/"
cp "$work/GALWEBD.MSG" "$host_dir/GALWEBD.MSG"
cp "$work/index.htm" "$host_dir/WWW/index.htm"

port=$(free_port)
cd "$host_dir"
export DOS_DRIVES="C=$drive_c" MCVPATH="$host_dir" QS_PORT=$port
"$root/usr/bin/msgcomp" QS_WWW.MSG >/dev/null
"$root/usr/bin/indexer" 'C:\WGSERV\WWW' "127.0.0.1:$port" </dev/null >/dev/null
: >"$work/host.log"
"$root/usr/bin/wghost" </dev/null >"$work/host.log" 2>&1 &
host_pid=$!
wait_until_listening "the installed wghost ended"
page=$(curl -sf "http://127.0.0.1:$port/WGScoutex.htm?KeyWord=modem") || fail "no search page"
grep -Eqi "127.0.0.1:$port/(club|files)/" <<<"$page" || fail "the search page lists no hit"
stop_host "the installed wghost did not stop in order"
echo ok
