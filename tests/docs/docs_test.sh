#!/bin/sh
# The texts a user reads, checked against the programs that they describe:
#   readme-report  the README's report examples, run with the dates they name: each block as
#                  the program prints it, a line "…" standing for lines left out
#   help-man       each program's --help and manual page name the same options and
#                  environment variables, and the same exit statuses
# Set by CTest: SOURCE_DIR, WORK_DIR, CHART, REPORT (the built programs).
set -eu
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
README="$SOURCE_DIR/README.md"
rm -rf "$WORK_DIR"
mkdir -p "$WORK_DIR"

# The code block that follows the first README line holding $1 (fixed text).
block_after() {
  awk -v marker="$1" '
    !found && index($0, marker) { found = 1; next }
    found == 1 && /^```/ { found = 2; next }
    found == 2 && /^```/ { exit }
    found == 2 { print }' "$README"
}

# Whether the lines of file $1, split at lines that hold only "…", stand in file $2 in that
# order, each part's lines one after another.
shown_as_printed() {
  awk '
    NR == FNR { doc[++n] = $0; next }
    { out[++m] = $0 }
    END {
      at = 1; i = 1
      while (i <= n) {
        if (doc[i] ~ /^[ ]*…$/) { i++; continue }
        part = i
        while (i <= n && doc[i] !~ /^[ ]*…$/) i++
        len = i - part
        placed = 0
        for (start = at; start + len - 1 <= m && !placed; start++) {
          ok = 1
          for (k = 0; k < len && ok; k++) if (out[start + k] != doc[part + k]) ok = 0
          if (ok) { placed = 1; at = start + len }
        }
        if (!placed) { print "not printed as shown: " doc[part]; exit 1 }
      }
    }' "$1" "$2"
}

case "$1" in
readme-report)
  # The examples' store: 14/3/2025, master 26/7/1975, slave 1 29/2/1980, slave 2 15/6/2004 off.
  mkdir -p "$WORK_DIR/config/wavecycle"
  printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Talvin\\Wavecycle]\r\n"Day_0"="14/3/2025"\r\n"Day_1"="26/7/1975"\r\n"Day_2"="29/2/1980"\r\n"Day_3"="15/6/2004"\r\n"disp_0"="1"\r\n"disp_1"="1"\r\n"disp_2"="1"\r\n"disp_3"="0"\r\n' \
    >"$WORK_DIR/config/wavecycle/registry.reg"
  report() { XDG_CONFIG_HOME="$WORK_DIR/config" TZ=UTC "$REPORT" --date 14/3/2025 "$@"; }
  checked=0
  for case in "The default report, text:|" "\`--days 7\`:|--days 7" \
    "<person> <cycle> critical|--format csv" \
    "--format json --days 1\`, cut short|--person ann=26/7/1975 --person ben=29/2/1980 --format json --days 1"; do
    marker=${case%%|*}
    arguments=${case#*|}
    block_after "$marker" >"$WORK_DIR/shown"
    [ -s "$WORK_DIR/shown" ] || fail "no README block after \"$marker\""
    # shellcheck disable=SC2086
    report $arguments | tr -d '\r' >"$WORK_DIR/printed" || fail "wavecycle-report $arguments failed"
    if grep -q '^ *…$' "$WORK_DIR/shown"; then
      shown_as_printed "$WORK_DIR/shown" "$WORK_DIR/printed" >&2 ||
        fail "the README's block after \"$marker\" is not what wavecycle-report $arguments prints"
    else
      diff -u "$WORK_DIR/shown" "$WORK_DIR/printed" >&2 ||
        fail "the README's block after \"$marker\" is not what wavecycle-report $arguments prints"
    fi
    checked=$((checked + 1))
  done
  echo "ok: $checked blocks"
  ;;
help-man)
  # The chart: the environment variables of --help and of the page's ENVIRONMENT section.
  "$CHART" --help | sed -n '/^Environment:/,/^$/p' | sed -n 's/^  \([A-Z_][A-Z_]*\) .*/\1/p' |
    sort >"$WORK_DIR/help-env"
  sed -n '/^\.SH ENVIRONMENT/,/^\.SH /p' "$SOURCE_DIR/desktop/wavecycle.1" |
    awk 'after_tp && /^\.BR? / { for (i = 2; i <= NF; i++) { w = $i; gsub(/[",]/, "", w); if (w ~ /^[A-Z_]+$/) print w } }
         { after_tp = /^\.TP/ }' | sort >"$WORK_DIR/man-env"
  [ -s "$WORK_DIR/help-env" ] || fail "wavecycle --help lists no environment variable"
  diff -u "$WORK_DIR/help-env" "$WORK_DIR/man-env" >&2 ||
    fail "wavecycle --help and wavecycle(1) describe different environment variables"
  # The report: the options of --help and of the page's OPTIONS section.
  "$REPORT" --help | sed -n 's/^  \(-h,\)\{0,1\}\(--[a-z-]*\).*/\2/p' | sort >"$WORK_DIR/help-options"
  sed -n '/^\.SH OPTIONS/,/^\.SH /p' "$SOURCE_DIR/report/wavecycle-report.1" |
    awk 'after_tp { gsub(/\\-/, "-"); for (i = 2; i <= NF; i++) { w = $i; gsub(/[",.:]/, "", w); if (w ~ /^--[a-z-]+$/) print w } }
         { after_tp = /^\.TP/ }' | sort >"$WORK_DIR/man-options"
  diff -u "$WORK_DIR/help-options" "$WORK_DIR/man-options" >&2 ||
    fail "wavecycle-report --help and wavecycle-report(1) describe different options"
  # Exit statuses: those --help names, and the page's EXIT STATUS entries.
  for program in wavecycle wavecycle-report; do
    case $program in
      wavecycle) binary=$CHART page="$SOURCE_DIR/desktop/wavecycle.1" ;;
      *) binary=$REPORT page="$SOURCE_DIR/report/wavecycle-report.1" ;;
    esac
    "$binary" --help | tr '\n' ' ' | sed -n 's/.*Exit \(status\|codes\)://p' |
      grep -o '\(^\|[ ,]\)[0-9]\( \|$\)' | tr -dc '0-9\n' | sort -u >"$WORK_DIR/help-exit"
    sed -n '/^\.SH EXIT STATUS/,/^\.SH /p' "$page" | sed -n '/^\.TP/{n;s/^\.B \([0-9]\)$/\1/p;}' |
      sort -u >"$WORK_DIR/man-exit"
    [ -s "$WORK_DIR/man-exit" ] || fail "$program(1) lists no exit status"
    diff -u "$WORK_DIR/help-exit" "$WORK_DIR/man-exit" >&2 ||
      fail "$program --help and $program(1) list different exit statuses"
  done
  grep -q '^\.SH SEE ALSO' "$SOURCE_DIR/desktop/wavecycle.1" || fail "wavecycle(1) has no SEE ALSO"
  echo "ok"
  ;;
*)
  fail "unknown check: $1"
  ;;
esac
