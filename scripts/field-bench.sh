#!/usr/bin/env bash
# Measures fields a and b holding results of a million and of ten million
# digits, through the real window on an X server: the tools that fill them,
# paints, typing, cursor keys, focus moves with their exit handling, typing
# through the X server (xdotool) and the processor time of the idle window.
#
#   scripts/field-bench.sh [digits ...]     default: 1000000 10000000
exec "$(dirname "$0")/window-bench.sh" field "$@"
