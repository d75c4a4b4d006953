#!/usr/bin/env bash
# Measures the results pane and fields a and b holding a result line of N
# digits, through the real window on an X server: the pane's memory, the
# append, paints, scrolling, keys inside the line, a resize, a text-height
# change, select all with "Länge Markierung", copying the line, the tools that
# move the number through the fields, editing field a; and, as modes of their
# own, "2ⁿ" through the window and "random(a)" with its Abbruch.
#
#   scripts/pane-bench.sh [digits ...]     default: 1000000 10000000
#                                          (the goals: 100000000 650000000)
#   scripts/pane-bench.sh power N          2ⁿ, n = N (2147483647: 646 M digits)
#   scripts/pane-bench.sh random N         random(a), n = N lines, and Abbruch
#   scripts/pane-bench.sh fields N         fields a and b alone
exec "$(dirname "$0")/window-bench.sh" pane "$@"
