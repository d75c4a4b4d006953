#!/usr/bin/env bash
# Measures the results pane holding a result line of a million and one of ten
# million digits, through the real window on an X server: a change of the text
# height, of the window's width, scrolling to the end and typing inside the
# long line.
#
#   scripts/pane-bench.sh [digits ...]     default: 1000000 10000000
exec "$(dirname "$0")/window-bench.sh" pane "$@"
