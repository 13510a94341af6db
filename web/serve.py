#!/usr/bin/env python3
"""Serves the browser build: the page folder on every address of this machine.

The page needs cross-origin isolation for its threads (COOP/COEP); the songs under /pianosong/
carry the CORS and CORP headers so a page elsewhere may fetch them too. Text-like files go
gzip-compressed to browsers that accept it (compressed once, kept beside the file as .gz).
A phone on the network reaches the page by a LAN address, and browsers isolate a page (and so
start its threads) only in a secure context: --https-port also serves it over https, with a
self-signed certificate naming this machine's addresses, made once with openssl in --tls-dir
(made again only when an address is new or the certificate runs out).
  serve.py PAGE_DIR [--port 8080] [--bind 0.0.0.0] [--https-port 8443] [--tls-dir DIR]
"""
import argparse
import email.utils
import gzip
import http.server
import ipaddress
import os
import re
import shutil
import socket
import ssl
import subprocess
import sys
import threading

COMPRESS = (".html", ".js", ".wasm", ".data", ".json", ".webmanifest", ".svg", ".txt")
TYPES = {".wasm": "application/wasm", ".webmanifest": "application/manifest+json", ".mp3": "audio/mpeg",
         ".data": "application/octet-stream", ".js": "text/javascript"}


class Handler(http.server.SimpleHTTPRequestHandler):
    def setup(self):
        # The TLS handshake runs here, in the request's own thread, so a client that never
        # finishes it holds up nobody else.
        if isinstance(self.request, ssl.SSLSocket):
            self.request.settimeout(15)
            self.request.do_handshake()
        super().setup()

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
        secure_port = getattr(self.server, "secure_port", 0)
        if secure_port and not isinstance(self.request, ssl.SSLSocket):
            to = secure_address(self.headers.get("Host", ""), secure_port)
            if to and self.path.split("?")[0] in ("/", "/index.html"):
                # From another machine the page runs only over https: send the phone there.
                self.send_response(302)
                self.send_header("Location", to + self.path.lstrip("/"))
                self.send_header("Content-Length", "0")
                self.end_headers()
                return None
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


HOST = re.compile(r"^(\[[0-9A-Fa-f:.]+\]|[A-Za-z0-9.-]+)(:\d+)?$")


def secure_address(host_header, secure_port):
    """https://HOST:PORT/ for a request by a name or address that is not this machine's loopback
    (there plain http is a secure context already); None otherwise."""
    m = HOST.match(host_header)
    if not m:
        return None
    host = m.group(1)
    if host.lower() in ("localhost", "[::1]") or host.lower().endswith(".localhost") or host.startswith("127."):
        return None
    return "https://%s:%d/" % (host, secure_port)


class Server(http.server.ThreadingHTTPServer):
    allow_reuse_address = True
    daemon_threads = True

    def handle_error(self, request, client_address):
        # A phone turning the certificate down, or a connection dropped mid-way, is no fault here.
        if isinstance(sys.exc_info()[1], (ssl.SSLError, ConnectionError, TimeoutError, socket.timeout)):
            return
        super().handle_error(request, client_address)


def outgoing_address():
    try:
        s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        s.connect(("10.255.255.255", 1))   # no packet is sent: this only picks the outgoing address
        address = s.getsockname()[0]
        s.close()
        return address
    except OSError:
        return None


def addresses(port, scheme="http"):
    seen = ["127.0.0.1", outgoing_address()]
    return ["%s://%s:%d/" % (scheme, a, port) for a in dict.fromkeys(a for a in seen if a)]


def machine_addresses():
    """Every address of this machine a phone may use, loopback first."""
    found = ["127.0.0.1", "::1", outgoing_address()]
    try:
        found += subprocess.run(["hostname", "-I"], capture_output=True, text=True, timeout=5).stdout.split()
    except (OSError, subprocess.SubprocessError):
        pass
    valid = []
    for a in found:
        try:
            valid.append(str(ipaddress.ip_address(a)))
        except (TypeError, ValueError):
            pass
    return list(dict.fromkeys(valid))


def certificate(tls_dir, ips):
    """The certificate and key for these addresses: the kept ones when they cover them all."""
    os.makedirs(tls_dir, mode=0o700, exist_ok=True)
    cert, key, names = (os.path.join(tls_dir, n) for n in ("cert.pem", "key.pem", "names.txt"))
    wanted = ["DNS:localhost"] + ["IP:" + a for a in ips]
    try:
        with open(names) as f:
            kept = f.read().split()
    except OSError:
        kept = []
    fresh = os.path.isfile(cert) and os.path.isfile(key) and subprocess.run(
        ["openssl", "x509", "-checkend", "86400", "-noout", "-in", cert], capture_output=True).returncode == 0
    if fresh and set(wanted) <= set(kept):
        return cert, key
    names_all = list(dict.fromkeys(kept + wanted)) if fresh else wanted
    old_umask = os.umask(0o077)   # the key is for this machine's user alone
    try:
        if not os.path.isfile(key):
            subprocess.run(["openssl", "genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256",
                            "-out", key], check=True, capture_output=True)
        config = os.path.join(tls_dir, "cert.cnf")
        with open(config, "w") as f:
            # Not a CA: even installed on a phone it vouches for this server alone.
            f.write("[req]\ndistinguished_name = dn\nx509_extensions = ext\nprompt = no\n"
                    "[dn]\nCN = Velmora on " + socket.gethostname() + "\n"
                    "[ext]\nbasicConstraints = critical, CA:FALSE\nkeyUsage = critical, digitalSignature\n"
                    "extendedKeyUsage = serverAuth\nsubjectAltName = " + ", ".join(names_all) + "\n")
        tmp = cert + ".tmp"
        # 825 days: the longest a phone's browser accepts for a server's certificate.
        subprocess.run(["openssl", "req", "-x509", "-new", "-config", config, "-key", key, "-days", "825",
                        "-out", tmp], check=True, capture_output=True)
        os.replace(tmp, cert)
        with open(names, "w") as f:
            f.write("\n".join(names_all) + "\n")
    finally:
        os.umask(old_umask)
    return cert, key


def default_tls_dir():
    cache = os.environ.get("VELMORA_WEB_CACHE") or os.path.join(
        os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache"), "velmora-web")
    return os.path.join(cache, "tls")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("page")
    ap.add_argument("--port", type=int, default=8080)
    ap.add_argument("--bind", default="0.0.0.0")
    ap.add_argument("--https-port", type=int, default=0, help="also serve https on this port (0: no https)")
    ap.add_argument("--tls-dir", default=default_tls_dir(), help="where the certificate is kept")
    a = ap.parse_args()
    if not os.path.isfile(os.path.join(a.page, "index.html")):
        sys.exit("serve: no page in " + a.page)
    handler = lambda *args, **kw: Handler(*args, directory=a.page, **kw)

    def listen(port, setting):
        try:
            return Server((a.bind, port), handler)
        except OSError as e:
            # The development song server takes 127.0.0.1:8443 while a desktop game runs.
            sys.exit("serve: cannot listen on %s:%d (%s); pick another port with %s" % (a.bind, port, e.strerror, setting))

    servers = [listen(a.port, "VELMORA_WEB_PORT")]
    servers[0].secure_port = a.https_port
    lines = ["serving the game on " + " and ".join(addresses(a.port))]
    if a.https_port:
        try:
            cert, key = certificate(a.tls_dir, machine_addresses())
        except (OSError, subprocess.CalledProcessError) as e:
            detail = getattr(e, "stderr", b"") or b""
            sys.exit("serve: no certificate for https in %s: %s %s" % (a.tls_dir, e, detail.decode(errors="replace")))
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        secure = listen(a.https_port, "VELMORA_WEB_HTTPS_PORT")
        secure.socket = context.wrap_socket(secure.socket, server_side=True, do_handshake_on_connect=False)
        servers.append(secure)
        lines.append("serving the game on " + " and ".join(addresses(a.https_port, "https")) +
                     " (a phone accepts the certificate once)")
    print("\n".join(lines), flush=True)
    for extra in servers[1:]:
        threading.Thread(target=extra.serve_forever, daemon=True).start()
    try:
        servers[0].serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
