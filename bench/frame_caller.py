#!/usr/bin/env python3
"""A caller for bench/dosbox_cpu.sh: listens on 127.0.0.1 (an unused port,
written to PORT_FILE), takes DOSBox's emulated COM1, stays on the line for
SECONDS without answering, and prints the intervals between the starts of
frames ("Frame " in the text) as min / median / max in milliseconds."""
import socket
import statistics
import sys
import time

port_file, seconds = sys.argv[1], float(sys.argv[2])
listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(1)
with open(port_file, "w") as f:
    f.write(str(listener.getsockname()[1]))
listener.settimeout(30)
line, _ = listener.accept()
end = time.monotonic() + seconds
line.settimeout(0.05)
data = b""
starts = []
while time.monotonic() < end:
    try:
        chunk = line.recv(4096)
    except socket.timeout:
        continue
    if not chunk:
        break
    now = time.monotonic()
    before = data.count(b"Frame ")
    data += chunk
    starts += [now] * (data.count(b"Frame ") - before)
intervals = [(b - a) * 1000 for a, b in zip(starts, starts[1:])][2:]
if intervals:
    print("%.1f / %.1f / %.1f ms over %d" % (min(intervals), statistics.median(intervals),
                                             max(intervals), len(intervals)))
else:
    print("no frames seen")
