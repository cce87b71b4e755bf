#!/usr/bin/env bash
# Dialogs on screen, first opening and later (see dialogs.mjs).
exec "$(dirname "$0")/xvfb.sh" "$(dirname "$0")/dialogs.mjs" "$@"
