# Sourced: `wait_for SECONDS WHAT COMMAND...` runs COMMAND every 0.1 s until it succeeds; after
# SECONDS it prints "timed out waiting for WHAT" and fails.
wait_for() {
  local seconds=$1 what=$2
  shift 2
  local tries=$((seconds * 10))
  until "$@" >/dev/null 2>&1; do
    tries=$((tries - 1))
    if [ "$tries" -le 0 ]; then
      echo "timed out after ${seconds}s waiting for $what" >&2
      return 1
    fi
    sleep 0.1
  done
}
