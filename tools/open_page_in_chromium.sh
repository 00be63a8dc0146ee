#!/bin/sh
# usage: open_page_in_chromium.sh ADDRESS
# Shows the program's page in Debian's Chromium in application mode. scripts/run
# names this script in TOLVANE_WEBVIEW_BROWSER, and Wine starts it as a Unix
# program with the page address as its one argument. Without it Wine hands the
# address to the desktop's default browser, and Chromium run as root refuses to
# start without its sandbox switch, saying so only on its own stderr.
#
# The program tells the window's inner size in TOLVANE_WEBVIEW_SIZE
# (WIDTHxHEIGHT). Chromium's --window-size is the size of its whole window, and
# an application window has nothing but the page inside its frame, so that is
# the page's size too.
#
# TOLVANE_CHROMIUM_PROFILE names the profile folder (scripts/run puts it in the
# data folder, where the program keeps its browser profile on Windows too);
# Chromium's own messages go to chromium.log in it.
set -eu
if [ $# -ne 1 ]; then
  echo "usage: $0 ADDRESS" >&2
  exit 2
fi
case $0 in */*) tools=${0%/*} ;; *) tools=. ;; esac
. "$tools/debian_chromium.sh"
debian_chromium || {
  echo "$0: Debian's chromium is needed (scripts/setup installs it)" >&2
  exit 127
}
profile=${TOLVANE_CHROMIUM_PROFILE:-${XDG_CACHE_HOME:-$HOME/.cache}/tolvane-chromium}
mkdir -p "$profile"

size=
case ${TOLVANE_WEBVIEW_SIZE:-} in
  "" | *[!0-9x]* | x* | *x | *x*x*) ;;
  *x*) size=--window-size=${TOLVANE_WEBVIEW_SIZE%x*},${TOLVANE_WEBVIEW_SIZE#*x} ;;
esac

# The page is dark, and so is Chromium's window before the page paints: its own
# parts by the switch, and the window's background, which GTK's theme gives
# before Chromium draws anything, by the theme.
export GTK_THEME=Adwaita:dark
# $chromium_switches and $size are split into their words on purpose.
exec "$chromium" $chromium_switches --force-dark-mode $size --app="$1" --user-data-dir="$profile" \
  --disable-background-networking --disable-component-update --disable-sync \
  >>"$profile/chromium.log" 2>&1
