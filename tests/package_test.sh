#!/usr/bin/env bash
# The Debian package as a user meets it: made with CPack from the built tree, checked with Debian's own
# tools (lintian, desktop-file-validate, appstreamcli, man), installed with dpkg into a throw-away root
# (never the real system), loaded there by the host check, its programs run, and removed again without
# a file left behind.
#
# usage: package_test.sh BUILD_DIR SOURCE_DIR HOSTCHECK VERSION WORK_DIR
set -uo pipefail

build=$1 source=$2 hostcheck=$3 version=$4 work=$5
passed=0 failed=0

ok() { echo "ok    $1"; passed=$((passed + 1)); }
bad() { echo "FAIL  $1"; failed=$((failed + 1)); }
check() { # check "what" command...
    local what=$1
    shift
    if "$@"; then ok "$what"; else bad "$what"; fi
}
finish() {
    echo "$passed passed, $failed failed"
    [ "$failed" -eq 0 ]
    exit
}

missing=()
for tool in cpack dpkg dpkg-deb dpkg-shlibdeps lintian desktop-file-validate appstreamcli man; do
    command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
    bad "Debian's packaging tools are there (missing: ${missing[*]}; scripts/setup.sh installs them)"
    finish
fi

rm -rf "$work"
mkdir -p "$work"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$HOME"

# ---- The package is made, named and described as Debian expects ----------------------------------
arch=$(dpkg --print-architecture)
deb="$work/cpack/orvo-kestil_${version}_${arch}.deb"
if ! cpack --config "$build/CPackConfig.cmake" -B "$work/cpack" >"$work/cpack.log" 2>&1 || [ ! -f "$deb" ]; then
    cat "$work/cpack.log"
    bad "cpack makes $(basename "$deb")"
    finish
fi
ok "cpack makes $(basename "$deb") ($(du -k "$deb" | cut -f1) KiB)"

dpkg-deb -c "$deb" | awk '{ $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print }' | sed 's|^\./|/|' >"$work/contents.txt"
for path in \
    "/usr/lib/vst3/ORVO KESTIL.vst3/Contents/x86_64-linux/ORVO KESTIL.so" \
    "/usr/lib/lv2/ORVO KESTIL.lv2/manifest.ttl" \
    "/usr/lib/lv2/ORVO KESTIL.lv2/dsp.ttl" \
    /usr/bin/orvo-kestil /usr/bin/kestil-render \
    /usr/share/applications/com.quendrel.orvokestil.desktop \
    /usr/share/metainfo/com.quendrel.orvokestil.metainfo.xml \
    /usr/share/icons/hicolor/scalable/apps/com.quendrel.orvokestil.svg \
    /usr/share/icons/hicolor/48x48/apps/com.quendrel.orvokestil.png \
    /usr/share/icons/hicolor/256x256/apps/com.quendrel.orvokestil.png \
    /usr/share/man/man1/kestil-render.1.gz /usr/share/man/man1/orvo-kestil.1.gz \
    /usr/share/doc/orvo-kestil/copyright /usr/share/doc/orvo-kestil/changelog.gz \
    /usr/share/doc/orvo-kestil/GUIDE.md; do
    [ "$arch" = amd64 ] || [[ "$path" != *x86_64-linux* ]] || continue
    grep -qxF "$path" "$work/contents.txt" || bad "the package holds $path"
done
ok "the package holds the plug-ins, the programs, the desktop files, the manual pages and the guide"
# Every picture the guide shows is in the package beside it.
for picture in $(grep -oE '\(images/[^)]+\.png\)' "$source/docs/GUIDE.md" | tr -d '()' | sort -u); do
    grep -qxF "/usr/share/doc/orvo-kestil/$picture" "$work/contents.txt" || bad "the package holds the guide's $picture"
done

field() { dpkg-deb -f "$deb" "$1"; }
check "its version is the project's ($(field Version))" [ "$(field Version)" = "$version" ]
depends=$(field Depends)
echo "      Depends: $depends"
# libc6 and libasound2 come only from reading the binaries; the X libraries JUCE opens at run time
# are declared by hand.
check "dpkg-shlibdeps declared what the binaries link" \
    bash -c '[[ "$1" == *"libc6 (>="* && "$1" == *libasound2* && "$1" == *libfreetype6* && "$1" == *libx11-6* ]]' _ "$depends"

# ---- Debian's checkers -----------------------------------------------------------------------------
lintian --info --display-info --fail-on error,warning "$deb" >"$work/lintian.txt" 2>&1
lintian_status=$?
sed 's/^/      lintian: /' "$work/lintian.txt"
check "lintian: no error and no warning that is not overridden" [ "$lintian_status" -eq 0 ]
check "lintian: every override is used" bash -c '! grep -qE "(unused|mismatched)-override" "$1"' _ "$work/lintian.txt"
# Each override names its reason on the comment lines just above it.
check "lintian: every override gives its reason" \
    awk '/^[[:space:]]*$/ { reason = 0; next } /^#/ { reason = 1; next } /^[^[:space:]]/ { if (!reason) { print "no reason for: " $0; bad = 1 } reason = 0 }
         END { exit bad }' "$source/resources/linux/lintian-overrides"

mkdir -p "$work/x"
dpkg-deb -x "$deb" "$work/x"
check "desktop-file-validate accepts the desktop entry" \
    desktop-file-validate "$work/x/usr/share/applications/com.quendrel.orvokestil.desktop"
check "appstreamcli accepts the AppStream data" \
    appstreamcli validate --no-net "$work/x/usr/share/metainfo/com.quendrel.orvokestil.metainfo.xml"
check "the AppStream data names the project's version" \
    grep -q "<release version=\"$version\"" "$work/x/usr/share/metainfo/com.quendrel.orvokestil.metainfo.xml"

# ---- Manual pages: well formed, and the same options as the program's --help -----------------------
options_of() { grep -oE -- '--[a-z][a-z-]*|(^|[^a-z-])-h\b' | grep -oE -- '-+[a-z-]+' | sort -u; }
for program in kestil-render orvo-kestil; do
    page="$work/x/usr/share/man/man1/$program.1.gz"
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
    check "man --warnings: $program.1 has none${warnings:+: $warnings}" [ -z "$warnings" ]
    help_options=$("$work/x/usr/bin/$program" --help | options_of | tr '\n' ' ')
    # The page's own entries: the line after each .TP names the option it explains.
    page_options=$(zcat "$page" | sed 's/\\-/-/g' | awk 'item { print; item = 0 } /^\.TP/ { item = 1 }' |
        options_of | tr '\n' ' ')
    check "$program: --help and its manual page's entries name the same options ($help_options)" \
        [ "$help_options" = "$page_options" ]
    [ "$help_options" = "$page_options" ] || echo "      page: $page_options"
    check "$program: the manual page names the version" bash -c 'zcat "$1" | head -1 | grep -qF " $2\""' _ "$page" "$version"
done

# ---- Installed with dpkg into a throw-away root ----------------------------------------------------
root="$work/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
touch "$root/var/lib/dpkg/status"
# The root holds no libraries, so the dependencies are taken as met; the programs run on this
# system's libraries.
dpkg_root=(dpkg --root="$root" --force-depends --force-script-chrootless --log=/dev/null)
[ "$(id -u)" -eq 0 ] || dpkg_root+=(--force-not-root)
if ! "${dpkg_root[@]}" -i "$deb" >"$work/dpkg-install.log" 2>&1; then
    cat "$work/dpkg-install.log"
    bad "dpkg -i installs the package"
    finish
fi
ok "dpkg -i installs the package"
check "dpkg knows it as installed" bash -c '"$@" -s orvo-kestil | grep -q "^Status: install ok installed"' _ \
    "${dpkg_root[@]}"

# A host finds the plug-ins by looking in the system folders, not by being told the bundles' names.
vst3=("$root"/usr/lib/vst3/*.vst3)
lv2=("$root"/usr/lib/lv2/*.lv2)
check "one VST3 bundle in /usr/lib/vst3 and one LV2 bundle in /usr/lib/lv2" [ ${#vst3[@]} -eq 1 -a ${#lv2[@]} -eq 1 -a -d "${vst3[0]}" -a -d "${lv2[0]}" ]
"$root/usr/bin/kestil-render" --list-params >"$work/params.tsv"
# The host check's random draws are covered by its own test; here one fixed draw keeps this test steady.
"$hostcheck" --seed 26 --params "$work/params.tsv" --vst3 "${vst3[0]}" --lv2 "${lv2[0]}" >"$work/hostcheck.log" 2>&1
hostcheck_status=$?
grep -E "FAIL|passed, " "$work/hostcheck.log" | sed 's/^/      hostcheck: /'
check "the host check loads the installed VST3 and LV2" [ "$hostcheck_status" -eq 0 ]

# The programs on the PATH answer in a terminal, with no display.
check "orvo-kestil --help" bash -c 'env -u DISPLAY "$1" --help | grep -q "^usage: orvo-kestil"' _ "$root/usr/bin/orvo-kestil"
check "orvo-kestil --version" [ "$(env -u DISPLAY "$root/usr/bin/orvo-kestil" --version)" = "orvo-kestil $version" ]
check "kestil-render --version" [ "$("$root/usr/bin/kestil-render" --version)" = "kestil-render $version" ]
check "the installed kestil-render renders" \
    "$root/usr/bin/kestil-render" --out "$work/installed.wav" --seconds 0.5 --preset 0

# ---- Removed again, with nothing of it left --------------------------------------------------------
# Only dpkg's own records stay in the root.
leftovers() {
    (cd "$root" && find . -mindepth 1 -not -path './var' -not -path './var/lib' -not -path './var/lib/dpkg' \
        -not -path './var/lib/dpkg/*')
}
"${dpkg_root[@]}" -r orvo-kestil >"$work/dpkg-remove.log" 2>&1 || cat "$work/dpkg-remove.log"
left=$(leftovers)
check "dpkg -r leaves none of its files${left:+: $left}" [ -z "$left" ]
"${dpkg_root[@]}" --purge orvo-kestil >>"$work/dpkg-remove.log" 2>&1 || cat "$work/dpkg-remove.log"
check "after --purge dpkg no longer knows it" bash -c '! "$@" -s orvo-kestil 2>/dev/null | grep -q "^Status: install"' _ \
    "${dpkg_root[@]}"

finish
