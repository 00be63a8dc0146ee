# Sourced by the Linux launchers of scripts/run. What they could not do
# belongs in the program's log, beside the program's own lines and in their
# form, since that is where scripts/run tells the user to look; scripts/run
# names the file in TOLVANE_LOG_FILE. Without it the line goes to standard error.
#
# program_log LEVEL MESSAGE: LEVEL is INFO or WARN.
program_log() {
  line="$(date '+%Y-%m-%d %H:%M:%S.%3N %z') [$1] $2"
  if [ -n "${TOLVANE_LOG_FILE:-}" ]; then
    mkdir -p "$(dirname "$TOLVANE_LOG_FILE")" && printf '%s\n' "$line" >>"$TOLVANE_LOG_FILE" && return
  fi
  printf '%s\n' "$line" >&2
}
