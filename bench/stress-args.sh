# Sourced by the bench scripts: fills the array `stress` with the renderer's --set arguments for the
# stress sound listed in stress-sound.txt beside this file.
stress=()
while IFS= read -r line; do
    case "$line" in '' | '#'*) continue ;; esac
    stress+=(--set "$line")
done <"$(dirname "${BASH_SOURCE[0]}")/stress-sound.txt"
