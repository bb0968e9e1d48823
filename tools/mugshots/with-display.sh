#!/bin/sh
# Runs a command that draws: on the current display, or under a private X server without one.
if [ -n "$DISPLAY" ]; then exec "$@"; fi
exec xvfb-run -a "$@"
