#!/usr/bin/env bash
# KORVAN-MIB and KORVAN-CAPABILITY-MIB are clean under smilint -l 6: not one message. The IETF base
# modules come from the machine where it has them, else from base-mibs/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
command -v smilint >/dev/null || { echo "SKIP: smilint is not installed"; exit 0; }
export SMIPATH=/usr/share/snmp/mibs/ietf:/usr/share/snmp/mibs/iana:/usr/share/mibs/ietf:/usr/share/mibs/iana:$here/base-mibs
export SMIPATH=$SMIPATH:$here/../../mib
for module in KORVAN-MIB KORVAN-CAPABILITY-MIB; do
  report=$(smilint -l 6 -s "$here/../../mib/$module.txt" 2>&1)
  [ -z "$report" ] || { echo "FAILED: smilint -l 6 reports on $module:"; echo "$report"; exit 1; }
  echo "ok: $module is clean under smilint -l 6"
done
# net-snmp's own parser reads both without a word.
if command -v snmptranslate >/dev/null; then
  dirs=/usr/share/snmp/mibs:$here/base-mibs:$here/../../mib
  report=$(MIBDIRS=$dirs snmptranslate -m KORVAN-MIB:KORVAN-CAPABILITY-MIB -On \
    KORVAN-CAPABILITY-MIB::korvanAgentCapabilities 2>&1)
  [ "$report" = .1.3.6.1.4.1.32473.4.1 ] || { echo "FAILED: snmptranslate: $report"; exit 1; }
  echo "ok: net-snmp reads KORVAN-MIB and KORVAN-CAPABILITY-MIB cleanly"
fi
