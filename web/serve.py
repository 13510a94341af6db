#!/usr/bin/env python3
"""Serves the browser build: the page folder on every address of this machine.

The page needs cross-origin isolation for its threads (COOP/COEP); the songs under /pianosong/
carry the CORS and CORP headers so a page elsewhere may fetch them too. Text-like files go
gzip-compressed to browsers that accept it (compressed once, kept beside the file as .gz).
  serve.py PAGE_DIR [--port 8080] [--bind 0.0.0.0]
"""
import argparse
import email.utils
import gzip
import http.server
import os
import shutil
import socket
import sys

COMPRESS = (".html", ".js", ".wasm", ".data", ".json", ".webmanifest", ".svg", ".txt")
TYPES = {".wasm": "application/wasm", ".webmanifest": "application/manifest+json", ".mp3": "audio/mpeg",
         ".data": "application/octet-stream", ".js": "text/javascript"}


class Handler(http.server.SimpleHTTPRequestHandler):
    def end_headers(self):
        self.send_header("Cross-Origin-Opener-Policy", "same-origin")
        self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
        self.send_header("Cross-Origin-Resource-Policy", "cross-origin")
        self.send_header("Access-Control-Allow-Origin", "*")
        # The service worker decides what is kept; the browser asks each time.
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def guess_type(self, path):
        return TYPES.get(os.path.splitext(path)[1], super().guess_type(path))

    def log_message(self, fmt, *args):
        if os.environ.get("VELMORA_SERVE_LOG"):
            super().log_message(fmt, *args)

    def copyfile(self, source, outputfile):
        # VELMORA_SERVE_LOG: each body's bytes on the wire, to measure a page's first load.
        sent = 0
        while True:
            chunk = source.read(1 << 16)
            if not chunk:
                break
            outputfile.write(chunk)
            sent += len(chunk)
        if os.environ.get("VELMORA_SERVE_LOG"):
            sys.stderr.write("sent %d %s\n" % (sent, self.path))

    def send_head(self):
        path = self.translate_path(self.path)
        accepts = "gzip" in self.headers.get("Accept-Encoding", "")
        if not (accepts and os.path.isfile(path) and path.endswith(COMPRESS)):
            return super().send_head()
        gz = path + ".gz"
        try:
            if not os.path.exists(gz) or os.path.getmtime(gz) < os.path.getmtime(path):
                tmp = gz + ".tmp%d" % os.getpid()
                with open(path, "rb") as src, gzip.open(tmp, "wb", compresslevel=9) as dst:
                    shutil.copyfileobj(src, dst)
                os.replace(tmp, gz)
            f = open(gz, "rb")
        except OSError:
            return super().send_head()
        # Revalidation answers 304, so the service worker's copy costs no second download.
        mtime = int(os.path.getmtime(path))
        since = self.headers.get("If-Modified-Since")
        if since:
            try:
                if email.utils.parsedate_to_datetime(since).timestamp() >= mtime:
                    f.close()
                    self.send_response(304)
                    self.send_header("Vary", "Accept-Encoding")
                    self.end_headers()
                    return None
            except (TypeError, ValueError):
                pass
        self.send_response(200)
        self.send_header("Content-Type", self.guess_type(path))
        self.send_header("Last-Modified", self.date_time_string(mtime))
        self.send_header("Content-Encoding", "gzip")
        self.send_header("Vary", "Accept-Encoding")
        self.send_header("Content-Length", str(os.fstat(f.fileno()).st_size))
        self.end_headers()
        return f


def addresses(port):
    seen = ["127.0.0.1"]
    try:
        s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        s.connect(("10.255.255.255", 1))   # no packet is sent: this only picks the outgoing address
        seen.append(s.getsockname()[0])
        s.close()
    except OSError:
        pass
    return ["http://%s:%d/" % (a, port) for a in dict.fromkeys(seen)]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("page")
    ap.add_argument("--port", type=int, default=8080)
    ap.add_argument("--bind", default="0.0.0.0")
    a = ap.parse_args()
    if not os.path.isfile(os.path.join(a.page, "index.html")):
        sys.exit("serve: no page in " + a.page)
    handler = lambda *args, **kw: Handler(*args, directory=a.page, **kw)
    http.server.ThreadingHTTPServer.allow_reuse_address = True
    server = http.server.ThreadingHTTPServer((a.bind, a.port), handler)
    print("serving the game on " + " and ".join(addresses(a.port)), flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
