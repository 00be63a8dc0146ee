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
# Chromium's own messages go to chromium.log in it. Chromium hands a page to the
# Chromium that already runs on its profile; while the window of an earlier run
# holds it (the program was killed and its page says so), this run's page gets
# a profile of its own beside it, in TOLVANE_CHROMIUM_PROFILE-runs/, removed once
# its Chromium has ended: each run's window ends with its own Chromium at Quit.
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
set -- $chromium_switches --force-dark-mode $size --app="$1" \
  --disable-background-networking --disable-component-update --disable-sync

# The profile is held while its lock's "host-pid" names a live process here.
held() {
  lock=$(readlink "$1/SingletonLock" 2>/dev/null) || return 1
  [ "${lock%-*}" = "$(uname -n)" ] && kill -0 "${lock##*-}" 2>/dev/null
}

runs=$profile-runs
# The profiles of runs whose launcher is gone (killed before its Chromium
# ended): each is named after the process id of the launcher that waits on it.
for old in "$runs"/*; do
  [ -d "$old" ] || continue
  kill -0 "${old##*/}" 2>/dev/null || rm -rf "$old"
done

if ! held "$profile"; then
  exec "$chromium" "$@" --user-data-dir="$profile" >>"$profile/chromium.log" 2>&1
fi
own=$runs/$$
rm -rf "$own"
mkdir -p "$own"
status=0
"$chromium" "$@" --user-data-dir="$own" >>"$own/chromium.log" 2>&1 || status=$?
rm -rf "$own"
exit $status
