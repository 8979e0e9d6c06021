#!/bin/sh
# Stands in for VelkCons in the fleet runner's tests; the host name says how the run ends.
summary() {
  printf '{"connected": %s, "exit_status": 0, "sections": []}' "$1" > "$VELKCONS_SUMMARY.tmp"
  mv "$VELKCONS_SUMMARY.tmp" "$VELKCONS_SUMMARY"
}
echo "host $1 port ${VELKSM_PORT:-unset} in $(pwd)"
if [ -n "$VELKSM_COMPONENT" ]; then echo "component $VELKSM_COMPONENT"; fi
if [ "$1" = dead ]; then
  echo "VelkCons.exe: cannot connect to the scale at 127.0.0.1:1: connect: Connection refused" >&2
fi
echo "to stderr" >&2
touch "../running.$$"
echo "$(ls .. | grep -c '^running\.') running" > started
case "$1" in
  ok) summary true ;;
  dead) summary false ;;
  dead-once) if [ -e tried ]; then summary true; else touch tried; summary false; fi ;;
  hang) rm "../running.$$"; exec sleep 60 ;;
  crash) rm "../running.$$"; kill -SEGV $$ ;;
  stdin) if read -r line; then echo "read $line"; fi; summary true ;;
  exit3) summary true; rm "../running.$$"; exit 3 ;;
  controls) printf 'cannot open plu\033[2J\007\010\177\rok.txt\n' >&2; summary true
    rm "../running.$$"; exit 3 ;;
esac
rm "../running.$$"
