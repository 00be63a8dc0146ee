#!/bin/sh
# usage: open_page_in_chromium.sh ADDRESS
# Shows the program's page in Debian's Chromium in application mode. scripts/run
# names this script in TOLVANE_WEBVIEW_BROWSER, and Wine starts it as a Unix
# program with the page address as its one argument. Without it Wine hands the
# address to the desktop's default browser, and Chromium run as root refuses to
# start without its sandbox switch, saying so only on its own stderr.
#
# TOLVANE_CHROMIUM_PROFILE names the profile folder (scripts/run puts it in the
# data folder, where the program keeps its browser profile on Windows too);
# Chromium's own messages go to chromium.log in it.
set -eu
if [ $# -ne 1 ]; then
  echo "usage: $0 ADDRESS" >&2
  exit 2
fi
chromium=$(command -v chromium) || {
  echo "$0: Debian's chromium is needed (scripts/setup installs it)" >&2
  exit 127
}
profile=${TOLVANE_CHROMIUM_PROFILE:-${XDG_CACHE_HOME:-$HOME/.cache}/tolvane-chromium}
mkdir -p "$profile"
# Chromium's sandbox cannot work for root, so only root goes without it.
sandbox=
if [ "$(id -u)" -eq 0 ]; then
  sandbox=--no-sandbox
fi
exec "$chromium" $sandbox --app="$1" --user-data-dir="$profile" --no-first-run \
  --disable-background-networking --disable-component-update --disable-sync \
  >>"$profile/chromium.log" 2>&1
