#!/usr/bin/env bash
# Scrolling the library's 5,000 cards against a static page (see library_scroll.mjs).
exec "$(dirname "$0")/xvfb.sh" "$(dirname "$0")/library_scroll.mjs" "$@"
