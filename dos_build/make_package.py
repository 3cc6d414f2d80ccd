#!/usr/bin/env python3
"""Builds VOK.ZIP, the archive a DOS sysop installs from: the programs, the
manual VOK.DOC (code page 437, CR LF, at most 79 columns, with this build's
memory figures), the sample prompts, a drop file with CR LF and an
EXITINFO.BBS to try door mode with, and FILE_ID.DIZ (at most 10 lines of 45 columns). Fails on any text that breaks
those limits.

    make_package.py DOS_BUILD_DIR SOURCE_DIR OUTPUT.ZIP
"""
import os
import re
import sys
import zipfile

build, root, output = sys.argv[1:4]
package = os.path.join(root, "dos_build", "package")


def fail(message):
    sys.exit("make_package: " + message)


def size_figures(name):
    """The figures of NAME.SIZ, the size report of the build."""
    text = open(os.path.join(build, name + ".SIZ")).read()
    code = re.search(r"code segment: (\d+) bytes used .*?, (\d+) left", text)
    data = re.search(r"data segment: (\d+) bytes used .*?, (\d+) left", text)
    run = re.search(r"memory to run: (\d+) bytes", text)
    if not (code and data and run):
        fail("no size report in %s.SIZ" % name)
    figures = {"CODE": code[1], "CODE_LEFT": code[2], "DATA": data[1], "DATA_LEFT": data[2],
               "RUN": run[1]}
    resident = re.search(r"resident when it stays: (\d+) bytes", text)
    if resident:
        figures["RESIDENT"] = resident[1]
    return {name + "_" + k: "{:,}".format(int(v)) for k, v in figures.items()}


def dos_text(text, name, columns, max_lines=None):
    """TEXT as a DOS text file: code page 437, CR LF, checked."""
    lines = text.replace("\r\n", "\n").rstrip("\n").split("\n")
    for number, line in enumerate(lines, 1):
        if len(line) > columns:
            fail("%s line %d has %d columns (at most %d)" % (name, number, len(line), columns))
    if max_lines is not None and len(lines) > max_lines:
        fail("%s has %d lines (at most %d)" % (name, len(lines), max_lines))
    try:
        return ("\r\n".join(lines) + "\r\n").encode("cp437")
    except UnicodeEncodeError as e:
        fail("%s holds a character code page 437 lacks: %s" % (name, e))


figures = size_figures("VOK")
figures.update(size_figures("BRUX"))
manual = open(os.path.join(package, "VOK.DOC.in"), encoding="utf-8").read()
manual = re.sub(r"@(\w+)@", lambda m: figures.get(m[1]) or fail("no figure " + m[1]), manual)

entries = [
    ("VOK.COM", open(os.path.join(build, "VOK.COM"), "rb").read()),
    ("BRUX.COM", open(os.path.join(build, "BRUX.COM"), "rb").read()),
    ("VOK.DOC", dos_text(manual, "VOK.DOC", 79)),
]
for sample in ("ENTER.VOK", "RAINBOW.VOK", "SURE.VYK", "MAIL.VYK"):
    data = open(os.path.join(root, "samples", sample), "rb").read()
    entries.append((sample, re.sub(rb"\r?\n", b"\r\n", data)))
dorinfo = open(os.path.join(root, "samples", "dorinfo1.def"), encoding="ascii").read()
entries.append(("DORINFO1.DEF", dos_text(dorinfo, "DORINFO1.DEF", 255)))
# A QuickBBS 2.76 record for trying door mode beside DORINFO1.DEF: the
# caller's name of the drop file at offset 241, every other byte 0.
caller = b"Jane Caller"
exitinfo = bytearray(702)
exitinfo[241] = len(caller)
exitinfo[242:242 + len(caller)] = caller
entries.append(("EXITINFO.BBS", bytes(exitinfo)))
diz = open(os.path.join(package, "FILE_ID.DIZ"), encoding="utf-8").read()
entries.append(("FILE_ID.DIZ", dos_text(diz, "FILE_ID.DIZ", 45, 10)))

temporary = output + ".part"
with zipfile.ZipFile(temporary, "w", zipfile.ZIP_DEFLATED) as archive:
    for name, data in entries:
        info = zipfile.ZipInfo(name, date_time=(2026, 1, 1, 0, 0, 0))
        info.compress_type = zipfile.ZIP_DEFLATED
        info.create_system = 0  # made on DOS: no Unix modes
        archive.writestr(info, data)
os.replace(temporary, output)
print("%s: %s" % (os.path.basename(output), ", ".join(name for name, _ in entries)))
