#!/usr/bin/env bash
# KORVAN-MIB is clean under smilint -l 3: not one message. The IETF base
# modules come from the machine where it has them, else from base-mibs/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
command -v smilint >/dev/null || { echo "SKIP: smilint is not installed"; exit 0; }
export SMIPATH=/usr/share/snmp/mibs/ietf:/usr/share/snmp/mibs/iana:/usr/share/mibs/ietf:/usr/share/mibs/iana:$here/base-mibs
report=$(smilint -l 3 -s "$here/../../mib/KORVAN-MIB.txt" 2>&1)
[ -z "$report" ] || { echo "FAILED: smilint -l 3 reports:"; echo "$report"; exit 1; }
echo "ok: KORVAN-MIB is clean under smilint -l 3"
