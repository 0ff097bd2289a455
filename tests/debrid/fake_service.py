#!/usr/bin/env python3
"""A scripted stand-in for the debrid services' HTTPS interfaces.

fake_service.py PORT CERT KEY SCRIPT LOG

SCRIPT is a JSON object mapping a request path ("/rest/1.0/user") to a list
of answers, given in turn to the requests for that path; the last answer
repeats. An answer is an object with "status" (default 200), "headers" (an
object), and one body: "body" (text), "json" (any value, written as JSON) or
"repeat": {"text": T, "count": N} (T written N times, for huge or deeply
nested bodies). A path without answers gets 404.

Every request is appended to LOG as one JSON line: method, path, query,
headers (names lower-cased) and body, before it is answered.
"""

import json
import time
import ssl
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import urlsplit

port, cert, key, script_path, log_path = sys.argv[1:6]
with open(script_path, encoding="utf-8") as f:
    script = json.load(f)
turns = {}
lock = threading.Lock()


def next_answer(path):
    with lock:
        answers = script.get(path)
        if not answers:
            return {"status": 404, "body": ""}
        n = turns.get(path, 0)
        turns[path] = n + 1
        return answers[min(n, len(answers) - 1)]


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length).decode("utf-8", "replace") if length else ""
        parts = urlsplit(self.path)
        record = {
            "method": self.command,
            "path": parts.path,
            "query": parts.query,
            "headers": {k.lower(): v for k, v in self.headers.items()},
            "body": body,
            "time": time.monotonic(),
        }
        with lock:
            with open(log_path, "a", encoding="utf-8") as log:
                log.write(json.dumps(record) + "\n")
        answer = next_answer(parts.path)
        if "json" in answer:
            data = json.dumps(answer["json"]).encode()
        elif "repeat" in answer:
            data = (answer["repeat"]["text"] * answer["repeat"]["count"]).encode()
        else:
            data = answer.get("body", "").encode()
        self.send_response(answer.get("status", 200))
        for name, value in answer.get("headers", {}).items():
            self.send_header(name, value)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        try:
            self.wfile.write(data)
        except (BrokenPipeError, ConnectionResetError):
            pass

    do_GET = handle_any
    do_POST = handle_any
    do_DELETE = handle_any


server = ThreadingHTTPServer(("127.0.0.1", int(port)), Handler)
server.daemon_threads = True
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
server.serve_forever()
