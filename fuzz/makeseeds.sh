#!/usr/bin/env bash
# Makes the table seeds of the corpus with the project's own tools (dbtool over the
# database layer): small tables of every level with every field type, memo values, index
# tags and deleted records. Usage: fuzz/makeseeds.sh BUILD_BIN_DIR
# The other seeds come from the tests' fixtures and cases (see docs/reliability.md).
set -euo pipefail
bin=$(cd "$1" && pwd)
top=$(cd "$(dirname "$0")/.." && pwd)
corpus=$top/fuzz/corpus
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export BRISLE_WINDIR=$work/win
dbtool=$bin/dbtool

make_table() {  # NAME LEVEL FIELDS... ; rows on standard input
  local name=$1 level=$2
  shift 2
  "$dbtool" create "$work/$name.dbf" --level "$level" "$@" >/dev/null
  "$dbtool" append "$work/$name.dbf" >/dev/null
}

printf 'NAME,AMOUNT,DAY,OK\nann,1.5,19950101,T\nbob,-2,,F\n,,,\n' |
  make_table plain3 3 NAME:C:10 AMOUNT:N:8:2 DAY:D OK:L
printf 'NAME,NOTE\nann,"a memo\nof two lines"\nbob,\ncid,x\n' | make_table memo3 3 NAME:C:8 NOTE:M
printf 'NAME,NOTE\nann,"first value"\nbob,%s\ncid,third\n' "$(head -c 700 /dev/zero | tr '\0' y)" |
  make_table memo4 4 NAME:C:8 NOTE:M
printf 'NAME,NOTE\nann,fox memo\nbob,\n' | make_table memofox fox NAME:C:8 NOTE:M
printf 'PO,SENT,DAY\nPO1,10,19951219\nPO2,20,19951220\nPO3,5,19951218\nPO1,7,19951221\n' |
  make_table tagged 4 PO:C:8 SENT:N:6 DAY:D
"$dbtool" index "$work/tagged.dbf" BYPO PO >/dev/null
"$dbtool" index "$work/tagged.dbf" BYSENT SENT >/dev/null
"$dbtool" index "$work/tagged.dbf" BYBOTH "PO,DAY" >/dev/null
"$dbtool" delete "$work/tagged.dbf" 2 >/dev/null

mkdir -p "$corpus/dbf" "$corpus/memo" "$corpus/adx"
for t in plain3 memo3 memo4 memofox tagged; do
  cp "$work/$t.dbf" "$corpus/dbf/seed-$t.dbf"
done
# The memo target's input: a level byte (0 dBASE III, 1 dBASE IV, 2 FoxPro), then the file.
{ printf '\0'; cat "$work/memo3.dbt"; } >"$corpus/memo/seed-memo3"
{ printf '\1'; cat "$work/memo4.dbt"; } >"$corpus/memo/seed-memo4"
{ printf '\2'; cat "$work/memofox.fpt"; } >"$corpus/memo/seed-memofox"

cp "$work/tagged.ADX" "$corpus/adx/seed-tagged"

# Statistics mail from the generator: whole messages for the mime target, their QZMSTAT
# items for the statistics attachment target.
po=$work/po
"$bin/postoffice" create "$po" >/dev/null
echo pw | "$bin/postoffice" adduser "$po" STATS >/dev/null
"$bin/statgen" --postoffice "$po" --mailbox STATS --offices 3 --hours 1 --interval 30 --faults 0.3 --seed 7 >/dev/null
"$bin/statgen" --postoffice "$po" --mailbox STATS --offices 2 --hours 1 --interval 60 --crlf --indent --oem-names \
  --seed 8 >/dev/null
mkdir -p "$corpus/mime" "$corpus/statattach"
n=0
for m in $(ls "$po/mail/STATS/new" | sort | awk 'NR % 3 == 1'); do
  n=$((n + 1))
  cp "$po/mail/STATS/new/$m" "$corpus/mime/seed-statgen-$n"
done
python3 - "$po/mail/STATS/new" "$corpus/statattach" <<'PY'
import email, os, sys
src, out = sys.argv[1], sys.argv[2]
for i, name in enumerate(sorted(os.listdir(src))[:12]):
    msg = email.message_from_binary_file(open(os.path.join(src, name), 'rb'))
    for part in msg.walk():
        if part.get_filename():
            open(os.path.join(out, 'seed-statgen-%02d' % i), 'wb').write(part.get_payload(decode=True))
PY

# Spreadsheets from the layer tests' fixture makers.
sheets=$work/sheets
mkdir -p "$sheets" "$corpus/excel" "$corpus/worksheet"
/usr/bin/python3 "$top/tests/dblayer/fixtures/excel.py" "$sheets" >/dev/null
/usr/bin/python3 "$top/tests/dblayer/fixtures/worksheets.py" "$sheets" >/dev/null
for f in "$sheets"/*.xls; do cp "$f" "$corpus/excel/seed-$(basename "$f" .xls)"; done
for f in "$sheets"/*.wk*; do cp "$f" "$corpus/worksheet/seed-$(basename "$f" | tr . -)"; done
