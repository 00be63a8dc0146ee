#!/bin/sh
# usage: raise_page_in_chromium.sh ADDRESS
# Brings the window of the Chromium that open_page_in_chromium.sh started on
# ADDRESS forward: restored when minimized, raised and focused. scripts/run
# names this script in TOLVANE_WEBVIEW_RAISE, and the program starts it (through
# Wine, as a Unix program) for "Show" while its page is open: Chromium's X
# windows are none of the Win32 windows the program could show itself.
#
# A window manager restores and focuses a window it is asked to activate
# (_NET_ACTIVE_WINDOW); without one nothing is ever minimized, and the window is
# raised and given the keyboard focus directly. It never opens a window: where
# no Chromium shows the page, the program's log says so (program_log.sh).
set -u
if [ $# -ne 1 ]; then
  echo "usage: $0 ADDRESS" >&2
  exit 2
fi
case $0 in */*) tools=${0%/*} ;; *) tools=. ;; esac
. "$tools/program_log.sh"

# The Chromium whose own command line holds --app=ADDRESS (its helpers' do
# not). The address carries the run's key, so it is compared here in the
# shell, never handed to another program's command line.
page_browser() {
  for dir in /proc/[0-9]*; do
    comm=
    read -r comm <"$dir/comm" 2>/dev/null || continue
    [ "$comm" = chromium ] || continue
    if tr '\0' '\n' <"$dir/cmdline" 2>/dev/null | {
      found=1
      while IFS= read -r argument; do
        [ "$argument" = "--app=$1" ] && found=0
      done
      exit $found
    }; then
      echo "${dir#/proc/}"
      return 0
    fi
  done
  return 1
}

# The windows that a window manager keeps for the process (they have a state,
# "Normal" or "Iconic"); none without a window manager.
managed_windows() {
  for window in $(xdotool search --pid "$1" 2>/dev/null); do
    case $(xprop -id "$window" WM_STATE 2>/dev/null) in
      *"window state: Normal"* | *"window state: Iconic"*) echo "$window" ;;
    esac
  done
}

if ! browser=$(page_browser "$1"); then
  program_log WARN "show: no Chromium shows this run's page, so none could be brought forward"
  exit 1
fi
windows=$(managed_windows "$browser")
if [ -n "$windows" ]; then
  for window in $windows; do
    xdotool windowactivate "$window" 2>/dev/null ||
      xdotool windowmap "$window" windowraise "$window" windowfocus "$window"
  done
else
  windows=$(xdotool search --onlyvisible --pid "$browser" 2>/dev/null)
  for window in $windows; do
    xdotool windowraise "$window" windowfocus "$window"
  done
fi
if [ -z "$windows" ]; then
  program_log WARN "show: this run's Chromium (process $browser) has no window to bring forward"
  exit 1
fi
