#!/bin/sh
# The README's picture of a printed sheet, drawn by the report from the README's example dates.
#   tools/screens/draw_sheet.sh REPORT_PROGRAM OUTPUT.png
set -eu
report=$1
output=$2
store=$(mktemp -d)
trap 'rm -rf "$store"' EXIT
mkdir "$store/wavecycle"
cat >"$store/wavecycle/registry.reg" <<'REG'
REGEDIT4

[HKEY_CURRENT_USER\Software\Talvin\Wavecycle]
"Day_0"="14/3/2025"
"disp_0"="1"
"Day_1"="26/7/1975"
"disp_1"="1"
"Day_2"="29/2/1980"
"disp_2"="1"
"Day_3"="15/6/2004"
"disp_3"="0"
REG
XDG_CONFIG_HOME=$store "$report" --date 14/3/2025 --format png --width 1000 >"$output"
