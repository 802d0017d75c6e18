#!/usr/bin/env python3
"""A local analytics collector for measuring the uploader against faults (127.0.0.1 only).

It speaks the game's wire format (src/platform/services/README.md): a POST of a batch is
stored by event id (an id it already has is acknowledged again, not stored twice) and answered
with {"acknowledged": [...]}, unless the current fault says otherwise. It counts every id it
receives, so that "transmitted twice" can be read off afterwards.

  scripts/test-collector.py PORT_FILE      listens on a free port, writes it to PORT_FILE

Control (from the measuring script, on the same port):
  POST /control {"fault": NAME}   NAME: healthy, error500, unavailable (503, Retry-After: 2),
                                  hang (never answers, closes after 60 s), cut (stores, then
                                  cuts the answer in the middle), garbage (200 with a body that
                                  is no acknowledgement), partial (stores and acknowledges the
                                  first half of each batch), slow (answers after 0.5 s)
  POST /reset                     forgets everything stored and counted
  GET /stats                      {"requests", "received", "stored", "twice", "stored_ids"}
"""
import json
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

lock = threading.Lock()
state = {"fault": "healthy", "requests": 0, "received": {}, "stored": {}}


def reset():
    state.update(requests=0, received={}, stored={})


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body, extra=None):
        data = body.encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Connection", "close")
        for name, value in (extra or {}).items():
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(data)
        self.close_connection = True

    def do_GET(self):
        if self.path != "/stats":
            return self.answer(404, "{}")
        with lock:
            twice = sum(1 for count in state["received"].values() if count > 1)
            stats = {"requests": state["requests"], "received": sum(state["received"].values()),
                     "stored": len(state["stored"]), "twice": twice, "stored_ids": sorted(state["stored"])}
        self.answer(200, json.dumps(stats))

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        if self.path == "/control":
            with lock:
                state["fault"] = json.loads(body)["fault"]
            return self.answer(200, "{}")
        if self.path == "/reset":
            with lock:
                reset()
            return self.answer(200, "{}")
        try:
            batch = json.loads(body)
            events = batch["events"]
        except (ValueError, KeyError):
            return self.answer(400, '{"error": "not a batch"}')
        with lock:
            fault = state["fault"]
            state["requests"] += 1
            ids = [event["id"] for event in events]
            for event_id in ids:
                state["received"][event_id] = state["received"].get(event_id, 0) + 1
        if fault == "error500":
            return self.answer(500, '{"error": "fault"}')
        if fault == "unavailable":
            return self.answer(503, '{"error": "busy"}', {"Retry-After": "2"})
        if fault == "hang":
            time.sleep(60)
            self.close_connection = True
            return
        if fault == "partial":
            ids = ids[: max(1, len(ids) // 2)]
        with lock:
            for event in events:
                if event["id"] in ids:
                    state["stored"][event["id"]] = event
        ack = json.dumps({"acknowledged": ids})
        if fault == "garbage":
            return self.answer(200, "<html>surprise</html>")
        if fault == "slow":
            time.sleep(0.5)
        if fault == "cut":
            # Headers promising the whole answer, then half of it, then the connection goes.
            data = ack.encode()
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data[: len(data) // 2])
            self.wfile.flush()
            self.close_connection = True
            return
        self.answer(200, ack)


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    with open(sys.argv[1], "w") as out:
        out.write(str(server.server_address[1]))
    server.serve_forever()


if __name__ == "__main__":
    main()
