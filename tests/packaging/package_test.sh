#!/usr/bin/env bash
# Builds the Debian packages from this build tree with CPack and checks what they hold and declare.
# Usage: package_test.sh BUILD_DIR VERSION
set -uo pipefail
build=$1
version=$2
work=$(mktemp -d)
sandbox_pid=""
cleanup() {
  [[ -n "$sandbox_pid" ]] && kill "$sandbox_pid" 2>/dev/null && wait "$sandbox_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
expect_eq() { [[ "$2" == "$3" ]] || fail "$1: got '$2', want '$3'"; }

if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAIL: cpack"
  exit 1
fi
arch=$(dpkg --print-architecture)
program="$work/out/tessaloy_${version}-1_${arch}.deb"
sandbox="$work/out/tessaloy-sandbox_${version}-1_${arch}.deb"
for deb in "$program" "$sandbox"; do
  [[ -f "$deb" ]] || { ls "$work/out"; echo "FAIL: $deb was not made"; exit 1; }
done

# Regular files, as "mode path", sorted.
files() { dpkg-deb -c "$1" | awk '$1 !~ /^d/ {print $1, $6}' | sort; }

icons=""
for size in 16 24 32 48 64 128 256; do
  icons+="-rw-r--r-- ./usr/share/icons/hicolor/${size}x${size}/apps/tessaloy.png"$'\n'
done
want_program=$(printf '%s' "-rwxr-xr-x ./usr/bin/tessaloy
-rw-r--r-- ./usr/share/applications/tessaloy.desktop
${icons}-rw-r--r-- ./usr/share/icons/hicolor/scalable/apps/tessaloy.svg" | sort)
expect_eq "program package files" "$(files "$program")" "$want_program"

want_sandbox=$(printf '%s\n' "-rwxr-xr-x ./usr/bin/tessaloy-sandbox" \
  "-rwxr-xr-x ./usr/lib/tessaloy-sandbox/tessaloy-sandbox" "-rw-r--r-- ./usr/share/tessaloy-sandbox/seed.json" | sort)
expect_eq "sandbox package files" "$(files "$sandbox")" "$want_sandbox"

# Control fields: names, the one version, and dependencies that dpkg-shlibdeps found.
expect_eq "Package" "$(dpkg-deb -f "$program" Package)" "tessaloy"
expect_eq "Version" "$(dpkg-deb -f "$program" Version)" "${version}-1"
expect_eq "Architecture" "$(dpkg-deb -f "$program" Architecture)" "$arch"
expect_eq "sandbox Package" "$(dpkg-deb -f "$sandbox" Package)" "tessaloy-sandbox"
expect_eq "sandbox Version" "$(dpkg-deb -f "$sandbox" Version)" "${version}-1"
depends=$(dpkg-deb -f "$program" Depends)
for needed in 'libqt6widgets6 (>= ' 'libcurl4 (>= ' 'libc6 (>= ' 'libqt6webenginewidgets6'; do
  [[ "$depends" == *"$needed"* ]] || fail "Depends lacks '$needed': $depends"
done
[[ "$(dpkg-deb -f "$sandbox" Depends)" == *'libc6 (>= '* ]] || fail "sandbox Depends: $(dpkg-deb -f "$sandbox" Depends)"
for field in Maintainer Description; do
  [[ -n "$(dpkg-deb -f "$program" "$field")" ]] || fail "no $field"
done

root="$work/root"
dpkg-deb -x "$program" "$root"
dpkg-deb -x "$sandbox" "$root"

desktop="$root/usr/share/applications/tessaloy.desktop"
if ! validation=$(desktop-file-validate "$desktop" 2>&1) || [[ "$validation" == *"error:"* ]]; then
  fail "desktop-file-validate: $validation"
fi
for line in 'Type=Application' 'Name=Tessaloy' 'Exec=tessaloy' 'Icon=tessaloy' 'Categories=Office;Network;'; do
  grep -qxF "$line" "$desktop" || fail "desktop entry lacks $line"
done
grep -qP '^GenericName=.*[\x{4e00}-\x{9fff}]' "$desktop" || fail "desktop entry has no Chinese GenericName"

for size in 16 24 32 48 64 128 256; do
  kind=$(file -b "$root/usr/share/icons/hicolor/${size}x${size}/apps/tessaloy.png")
  [[ "$kind" == "PNG image data, $size x $size,"* ]] || fail "${size}x${size} icon is: $kind"
done
[[ "$(file -b "$root/usr/share/icons/hicolor/scalable/apps/tessaloy.svg")" == SVG* ]] || fail "scalable icon is no SVG"

# The packaged program prints its version and ends without a display or a window.
version_line=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$root/usr/bin/tessaloy" --version 2>&1)
expect_eq "tessaloy --version" "$version_line" "Tessaloy $version"

# The sandbox's starter finds its program and seed beside it: it serves on a free loopback port.
port_in_use() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
served=""
for _ in 1 2 3 4 5; do
  port=$((20000 + RANDOM % 40000))
  port_in_use "$port" && continue
  "$root/usr/bin/tessaloy-sandbox" --port "$port" >"$work/sandbox.log" 2>&1 &
  sandbox_pid=$!
  for _ in $(seq 1 100); do
    grep -q '^Gift platform: ' "$work/sandbox.log" && break
    kill -0 "$sandbox_pid" 2>/dev/null || break
    sleep 0.1
  done
  if grep -q "^Gift platform: http://127.0.0.1:$port/" "$work/sandbox.log"; then served=yes; break; fi
  kill "$sandbox_pid" 2>/dev/null
  wait "$sandbox_pid" 2>/dev/null
  sandbox_pid=""
  grep -q 'cannot listen' "$work/sandbox.log" || break  # anything but a lost race for the port is a fault
done
[[ -n "$served" ]] || fail "packaged sandbox did not serve: $(cat "$work/sandbox.log")"

if ((failures)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "packages: $(basename "$program") $(basename "$sandbox")"
