#!/bin/sh
# One machine's part in a firmware rollout: lists the MERVIX devices attached
# (mervix-update list --json), updates them all (mervix-update update --all
# --json) and writes one report for this machine: a first line naming the
# machine, every JSON line of both commands but the progress lines, and a
# last line with the update's exit code and what it means for the rollout
# (done, retry-later or needs-a-person). Exits with the update's exit code.
#
# Usage: mervix-rollout.sh [REPORT]
#   REPORT  the report file (default: mervix-report-<host>.jsonl here); it
#           appears whole when the run ends, never half written
# MERVIX_UPDATE names the tool (default: mervix-update from PATH).
set -u

tool=${MERVIX_UPDATE:-mervix-update}
# Host names hold letters, digits, dots and dashes; anything else is dropped,
# so that the name needs no escaping in JSON.
host=$(uname -n | tr -cd 'A-Za-z0-9.-')
report=${1:-mervix-report-$host.jsonl}
partial="$report.partial"

now() { date -u +%Y-%m-%dT%H:%M:%SZ; }

# What the update's exit code means for the rollout.
outcome() {
    case $1 in
        0 | 5) echo 'done' ;;
        2 | 4 | 6 | 7 | 13) echo retry-later ;;
        *)
            # 129-192: stopped by a signal, as at a shutdown; the next run finishes it.
            if [ "$1" -gt 128 ] && [ "$1" -le 192 ]; then echo retry-later; else echo needs-a-person; fi
            ;;
    esac
}

printf '{"event":"machine","host":"%s","started":"%s"}\n' "$host" "$(now)" >"$partial"
"$tool" list --json >>"$partial"
"$tool" update --all --json >"$partial.update"
code=$?
grep -v '^{"event":"progress"' "$partial.update" >>"$partial"
rm -f "$partial.update"
printf '{"event":"rollout","host":"%s","exit_code":%d,"outcome":"%s","finished":"%s"}\n' \
    "$host" "$code" "$(outcome "$code")" "$(now)" >>"$partial"
mv "$partial" "$report"
exit "$code"
