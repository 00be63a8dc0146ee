# Sourced by the Linux launchers of scripts/run, which start Debian's Chromium
# the same way: for the page, and as the browser for addresses the program
# opens. One place says how, so that both keep working for root.
#
# debian_chromium: sets $chromium to Debian's Chromium and $chromium_switches
# to the switches every start of it takes; false when it is not installed.
debian_chromium() {
  chromium=$(command -v chromium) || return 1
  chromium_switches=--no-first-run
  # Chromium's sandbox cannot work for root, and Chromium refuses root without
  # this switch. It then shows a bar about the switch over every page, which
  # --test-type turns off: the switch is ours, and the bar would take the
  # page's room.
  if [ "$(id -u)" -eq 0 ]; then
    chromium_switches="--no-sandbox --test-type $chromium_switches"
  fi
}
