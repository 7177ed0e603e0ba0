#!/usr/bin/env bash
# What the window costs: the Standalone app under Xvfb at 100 %, a factory sound playing, one page
# showing, measured as CPU time of the message thread (which paints every frame) and of the whole
# process over a stretch of seconds.
#
# There is no sound card under Xvfb, so the app plays into ALSA's null device. That device does not
# keep time: the audio thread renders as fast as it is let, and its CPU says nothing about the
# instrument. The message thread's figure is the window's cost; the process figure is printed beside
# it for completeness.
#
# usage: bench/window-cpu.sh [--seconds S] [--rounds N] [--page POOL|LINE|FIELD|MOVE|SPACE]
#                            [--preset NAME] STANDALONE [STANDALONE...]
# Several apps (an old and a new build) are run alternately, round after round, so that both meet
# the same load on the machine. With SHOT=FILE.png in the environment, the screen is captured
# (by ffmpeg) at the end of each run, to see what was measured. Needs xvfb-run, xdotool (scripts/setup.sh) and a build.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=30
rounds=2
page=POOL
preset=Dropout
apps=()
while [[ $# -gt 0 ]]; do
    case $1 in
    --seconds) seconds=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --page) page=$2; shift 2 ;;
    --preset) preset=$2; shift 2 ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) apps+=("$1"); shift ;;
    esac
done
if [[ ${#apps[@]} -eq 0 ]]; then
    apps=("build/plugin/OrvoKestilPlugin_artefacts/Release/Standalone/ORVO KESTIL")
fi

# The tabs sit at x = 705 + 55 i (55 wide) and y = 12 .. 48 of the 1000 x 640 surface.
case $page in
POOL) tab=0 ;; LINE) tab=1 ;; FIELD) tab=2 ;; MOVE) tab=3 ;; SPACE) tab=4 ;;
*) echo "unknown page $page" >&2; exit 2 ;;
esac

render=build/tools/render/kestil-render
[[ -x $render ]] || cmake --build build -j2 --target kestil-render >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$render" --out "$work/warm.wav" --preset "$preset" --playing --seconds 1 --save-state "$work/state.bin" >/dev/null

# The app's own settings file carries the sound it opens with, in JUCE's base-64 form.
mkdir -p "$work/home/.config"
echo 'pcm.!default { type null }' >"$work/home/.asoundrc"
/usr/bin/python3 - "$work/state.bin" "$work/home/.config/ORVO KESTIL.settings" <<'EOF'
import sys
data = open(sys.argv[1], 'rb').read()
table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
bits = int.from_bytes(data, 'little')
chars = "".join(table[(bits >> (6 * i)) & 63] for i in range((len(data) * 8 + 5) // 6))
with open(sys.argv[2], 'w') as f:
    f.write('<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n')
    f.write('  <VALUE name="filterState" val="%d.%s"/>\n</PROPERTIES>\n' % (len(data), chars))
EOF

cat >"$work/measure.sh" <<'EOF'
#!/usr/bin/env bash
# Inside Xvfb: start the app, show the page, keep the pointer off the window, then measure.
app=$1 tab=$2 seconds=$3
"$app" >/dev/null 2>&1 &
pid=$!
sleep 4
win=$(xdotool search --sync --name "ORVO KESTIL" | head -1)
# The app's own title bar puts the surface 30 px down and 4 px in.
xdotool mousemove --window "$win" $((4 + 705 + 55 * tab + 27)) $((30 + 30)) click 1
xdotool mousemove 0 0
sleep 2
tick=$(getconf CLK_TCK)
read -r m0 <<<"$(awk '{print $14 + $15}' /proc/$pid/task/$pid/stat)"
read -r p0 <<<"$(awk '{print $14 + $15}' /proc/$pid/stat)"
sleep "$seconds"
read -r m1 <<<"$(awk '{print $14 + $15}' /proc/$pid/task/$pid/stat)"
read -r p1 <<<"$(awk '{print $14 + $15}' /proc/$pid/stat)"
if [[ -n ${SHOT:-} ]] && command -v ffmpeg >/dev/null; then
    ffmpeg -loglevel error -f x11grab -video_size 1920x1200 -i "$DISPLAY" -frames:v 1 -y "$SHOT"
fi
kill $pid
wait $pid 2>/dev/null
awk -v m=$((m1 - m0)) -v p=$((p1 - p0)) -v s="$seconds" -v t="$tick" \
    'BEGIN { printf "%.1f %.1f\n", 100 * m / s / t, 100 * p / s / t }'
EOF
chmod +x "$work/measure.sh"

echo "page $page, preset \"$preset\", $seconds s per run, $rounds rounds"
printf "%-6s %-10s %-10s %s\n" round "window %" "process %" app
for ((r = 1; r <= rounds; ++r)); do
    for app in "${apps[@]}"; do
        rm -rf "$work/home/.config/Quendrel"
        figures=$(HOME="$work/home" SHOT=${SHOT:-} xvfb-run -a -s "-screen 0 1920x1200x24" "$work/measure.sh" "$(realpath "$app")" $tab "$seconds")
        read -r window process <<<"$figures"
        printf "%-6s %-10s %-10s %s\n" "$r" "$window" "$process" "$app"
    done
done
