#!/usr/bin/env bash
# Screens of the Standalone app as a user first sees it, under a display of its own: both skins at
# 70, 100 and 175 %, from a fresh home folder each time (its settings file chooses skin and size).
#
#   tools/snapshot/standalone-screens.sh STANDALONE_BINARY OUT_FOLDER
set -euo pipefail
app=$(realpath "$1")
out=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"

shoot() { # skin (1 SPACE, 0 ORVO), scale, picture
    local home
    home=$(mktemp -d)
    mkdir -p "$home/.config/Quendrel"
    cat >"$home/.config/Quendrel/ORVO KESTIL.settings" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="skin" val="$1"/>
  <VALUE name="scale" val="$2"/>
</PROPERTIES>
XML
    HOME=$home XDG_CONFIG_HOME=$home/.config xvfb-run -a -s "-screen 0 1920x1200x24" bash -c "
        python3 '$here/grab_screen.py' --hold-atoms >/dev/null & holder=\$!
        sleep 0.5
        '$app' >/dev/null 2>&1 & app=\$!
        sleep 5
        python3 '$here/grab_screen.py' '$3'
        kill \$app \$holder 2>/dev/null || true
        wait 2>/dev/null || true"
    rm -rf "$home"
}

for skin in 1 0; do
    name=$([ "$skin" = 1 ] && echo space || echo orvo)
    for scale in 0.7 1.0 1.75; do
        shoot "$skin" "$scale" "$out/standalone-$name-$scale.png"
        echo "$out/standalone-$name-$scale.png"
    done
done
