#!/bin/sh
# Starts a local CUPS scheduler with the two test queues the printing tests
# use (as root, on a machine with the packages of scripts/test.sh):
#   Q   cups-pdf, writes each job as a PDF into $ZF_CUPS_PDF_DIR
#       (default /tmp/zf-cups-pdf), named "<title>-job_<id>.pdf";
#   Q2  the same back end with the generic PCL driver: input slots and duplex.
# Idempotent: a running scheduler and existing queues are kept. Exits 0 when
# both queues accept jobs, 1 otherwise (the tests then skip with a message).
# Runs started at the same moment (two checkouts) must not start two
# schedulers: the second would answer for jobs the first one holds.
if [ -z "${ZF_CUPS_LOCKED:-}" ] && command -v flock >/dev/null 2>&1; then
  ZF_CUPS_LOCKED=1 exec flock /tmp/zf-start-cups.lock "$0" "$@"
fi
OUT="${ZF_CUPS_PDF_DIR:-/tmp/zf-cups-pdf}"
CONF=/etc/cups/cups-pdf.conf

if ! command -v cupsd >/dev/null 2>&1 || ! command -v lpadmin >/dev/null 2>&1; then
  echo "start-cups: cupsd or lpadmin is not installed" >&2
  exit 1
fi

# cups-pdf: a fixed output folder, the job id in every file name, the title
# given with the job rather than one found in the document.
if [ -w "$CONF" ]; then
  sed -i -e '/^#*Out /d' -e '/^#*Label /d' -e '/^#*TitlePref /d' "$CONF"
  printf 'Out %s\nLabel 2\nTitlePref 1\n' "$OUT" >> "$CONF"
fi
mkdir -p "$OUT" && chmod 1777 "$OUT"

running() { lpstat -r 2>/dev/null | grep -q "is running"; }
if ! running; then
  mkdir -p /run/cups /var/spool/cups /var/cache/cups /var/log/cups
  cupsd >/dev/null 2>&1 || true
  i=0
  while ! running && [ $i -lt 50 ]; do sleep 0.2; i=$((i + 1)); done
fi
if ! running; then
  echo "start-cups: the CUPS scheduler did not start" >&2
  exit 1
fi

add_queue() {  # name model
  if ! lpstat -p "$1" >/dev/null 2>&1; then
    lpadmin -p "$1" -E -v cups-pdf:/ -m "$2" || return 1
  fi
  # PDF to PostScript through poppler's cairo back end: the fonts keep their
  # Unicode mapping through cups-pdf, so the text of its PDFs can be read back.
  lpadmin -p "$1" -o pdftops-renderer-default=pdftocairo || return 1
  cupsenable "$1" 2>/dev/null || true
  cupsaccept "$1" 2>/dev/null || true
}
add_queue Q lsb/usr/cups-pdf/CUPS-PDF_opt.ppd || { echo "start-cups: queue Q could not be added" >&2; exit 1; }
add_queue Q2 drv:///sample.drv/generic.ppd || { echo "start-cups: queue Q2 could not be added" >&2; exit 1; }
lpstat -p Q -p Q2 >/dev/null 2>&1 || exit 1
echo "start-cups: scheduler running, queues Q and Q2 ready, PDFs in $OUT"
