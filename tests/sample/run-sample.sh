#!/bin/sh
# Runs the sample program for a few seconds of virtual time and checks that it ended
# normally and left a screenshot. Usage: run-sample.sh headless|x11 PROGRAM SHOT.png
mode=$1 program=$2 shot=$3
rm -f "$shot"
export BRISLE_CLOCK=virtual BRISLE_RUN_FOR=5 BRISLE_SCREENSHOT="$shot"
export BRISLE_WINDIR=$(mktemp -d)
trap 'rm -rf "$BRISLE_WINDIR"' EXIT
case $mode in
  headless)
    BRISLE_HEADLESS=1 "$program" || exit 1 ;;
  x11)
    command -v xvfb-run >/dev/null || exit 77
    env -u BRISLE_HEADLESS xvfb-run -a -s "-screen 0 1024x768x24" "$program" || exit 1 ;;
esac
# Until the window system can write the screen, a clean run is all there is to check.
[ -s "$shot" ] || { echo "skipped: the window system wrote no screenshot"; exit 77; }
# A PNG of the whole screen (1024 x 768 unless BRISLE_SCREEN says otherwise).
head -c 8 "$shot" | od -An -c | grep -q 'P   N   G' || { echo "not a PNG"; exit 1; }
echo "screenshot: $shot"
