#!/bin/sh
# usage: open_address_in_browser.sh ADDRESS
# The browser Wine uses under scripts/run: scripts/run lists this script alone in
# the prefix's HKCU\Software\Wine\WineBrowser "Browsers", so an address the
# program hands the system ("Open dashboard": rundll32 url.dll,
# FileProtocolHandler) comes here. Wine's own list finds nothing on a desktop
# without a default browser, or one whose default refuses root, and says nothing.
#
# It opens the address in the desktop's default browser (xdg-open), else in
# Debian's Chromium, started as the page's launcher starts it, with a profile of
# its own (TOLVANE_BROWSER_PROFILE). When neither shows it, the program's log
# says so (program_log.sh).
set -u
if [ $# -ne 1 ]; then
  echo "usage: $0 ADDRESS" >&2
  exit 2
fi
case $0 in */*) tools=${0%/*} ;; *) tools=. ;; esac
. "$tools/debian_chromium.sh"
. "$tools/program_log.sh"
address=$1
# A page address carries its key in the fragment, which stays out of the log.
shown=${address%%#*}

tried=
# Debian's Chromium as the desktop's default gets no sandbox switch from
# xdg-open, so for root it would only refuse, after a few seconds.
default=$(xdg-settings get default-web-browser 2>/dev/null) || default=
if [ "$(id -u)" -ne 0 ] || [ "$default" != chromium.desktop ]; then
  if xdg-open "$address" >/dev/null 2>&1; then
    exit 0
  else
    status=$?
    case $status in
      127) tried="xdg-open is not installed; " ;;
      *) tried="xdg-open failed (status $status); " ;;
    esac
  fi
fi

if debian_chromium; then
  profile=${TOLVANE_BROWSER_PROFILE:-${XDG_CACHE_HOME:-$HOME/.cache}/tolvane-browser}
  mkdir -p "$profile"
  # Chromium runs until its last window closes, or hands the address to the
  # Chromium already running on the profile and ends at once.
  status=0
  # $chromium_switches is split into its words on purpose.
  "$chromium" $chromium_switches --user-data-dir="$profile" "$address" \
    >>"$profile/chromium.log" 2>&1 || status=$?
  [ $status -eq 0 ] && exit 0
  tried="${tried}Chromium ended with status $status (its messages: $profile/chromium.log)"
else
  tried="${tried}Debian's chromium is not installed"
fi
program_log WARN "browser: $shown was not shown in a browser: $tried"
exit 1
