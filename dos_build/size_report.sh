#!/usr/bin/env bash
# Prints what a .COM program uses of its two 64 KiB segments (code; data,
# bss and stack) and the memory it needs: the block it asks DOS for to run
# (PSP, code, data, bss and stack) and, for a program that stays resident,
# what stays (PSP, code, data and bss).
#   size_report.sh ELF NAME.COM [resident]
set -eu
elf=$1 name=$2 stays=${3:-}
sym() { echo $((0x$(nm "$elf" | awk -v s="$1" '$3 == s { print $1 }'))); }
code_end=$(sym __code_end)
data_start=16
bss_start=$(sym __bss_start)
bss_end=$(sym __bss_end)
stack_top=$(sym __stack_top)
program=$(sym __program_paragraphs)
resident=$(sym __resident_paragraphs)
file=$(stat -c %s "$(dirname "$elf")/$name")
printf '%s: %d bytes on disk\n' "$name" "$file"
printf '  code segment: %d bytes used (PSP and code), %d left of 65536\n' \
  "$code_end" $((65536 - code_end))
printf '  data segment: %d bytes used (data %d, bss %d, stack %d), %d left of 65536\n' \
  "$stack_top" $((bss_start - data_start)) $((bss_end - bss_start)) $((stack_top - bss_end)) \
  $((65536 - stack_top))
printf '  memory to run: %d bytes (%d paragraphs)\n' $((program * 16)) "$program"
if [ "$stays" = resident ]; then
  printf '  resident when it stays: %d bytes (%d paragraphs)\n' $((resident * 16)) "$resident"
fi
