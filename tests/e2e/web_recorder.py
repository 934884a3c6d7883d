#!/usr/bin/env python3
"""Serves tests/e2e/web/ to the browser and appends what its page POSTs to a file.

    web_recorder.py PORT_FILE RECORD_FILE READY_FILE

Binds a free port on 127.0.0.1 and writes its number to PORT_FILE. GET /ready
answers 200 once READY_FILE exists (the service listens), 404 before: the
page waits for it rather than for failed WebSocket attempts, which Chromium
answers with ever longer pauses.
"""
import http.server
import os
import sys
import threading

WEB = os.path.join(os.path.dirname(os.path.abspath(__file__)), "web")
port_file, record_file, ready_file = sys.argv[1], sys.argv[2], sys.argv[3]
lock = threading.Lock()


class Handler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=WEB, **kwargs)

    def do_GET(self):
        if self.path.startswith("/ready"):
            self.send_response(200 if os.path.exists(ready_file) else 404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        super().do_GET()

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        with lock, open(record_file, "ab") as f:
            f.write(body)
        self.send_response(204)
        self.send_header("Access-Control-Allow-Origin", "*")
        self.end_headers()

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
with open(port_file + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
os.rename(port_file + ".tmp", port_file)
server.serve_forever()
