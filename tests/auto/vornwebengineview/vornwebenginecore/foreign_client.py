#!/usr/bin/python3
"""A local process the host did not start: connects to the link socket, reads
what it is given until EOF or a time-out, and prints what it saw."""
import json
import os
import socket
import stat
import sys

path = sys.argv[1]
sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
sock.settimeout(5.0)
result = {"connected": False, "bytes": 0, "eof": False}
try:
    sock.connect(path)
    result["connected"] = True
    while True:
        data = sock.recv(65536)
        if not data:
            result["eof"] = True
            break
        result["bytes"] += len(data)
except OSError as error:
    result["error"] = str(error)
result["folder_mode"] = oct(stat.S_IMODE(os.stat(os.path.dirname(path)).st_mode))
print(json.dumps(result), flush=True)
