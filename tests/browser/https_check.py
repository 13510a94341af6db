#!/usr/bin/env python3
"""The page over https, as a phone on the network opens it: the server's own certificate
verifies for 127.0.0.1 and names every address the server printed, the answers carry the
isolation headers the page's threads need, and a client that stalls or speaks plain http
holds up nobody; over plain http another machine's browser is sent to https.
  https_check.py HTTP_PORT HTTPS_PORT TLS_DIR SERVER_LOG
"""
import http.client
import os
import re
import socket
import ssl
import sys

http_port, port, tls_dir, log = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], sys.argv[4]
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


with open(log) as f:
    printed = re.findall(r"https://([^/]+):%d/" % port, f.read())
check("127.0.0.1" in printed, "the server printed no https address (log: %s)" % log)
context = ssl.create_default_context(cafile=os.path.join(tls_dir, "cert.pem"))

# Connections that never finish a handshake, or are not TLS at all, while others are served.
stalled = socket.create_connection(("127.0.0.1", port), timeout=5)
plain = socket.create_connection(("127.0.0.1", port), timeout=5)
plain.sendall(b"GET / HTTP/1.0\r\n\r\n")

for path in ("/", "/velmora.js", "/velmora.wasm"):
    conn = http.client.HTTPSConnection("127.0.0.1", port, context=context, timeout=20)
    conn.connect()
    names = [v for k, v in conn.sock.getpeercert().get("subjectAltName", ()) if k == "IP Address"]
    for address in printed:
        check(address in names, "the certificate does not name %s (it names %s)" % (address, names))
    conn.request("GET", path, headers={"Accept-Encoding": "gzip"})
    r = conn.getresponse()
    r.read()
    check(r.status == 200, "%s answered %d" % (path, r.status))
    check(r.getheader("Cross-Origin-Opener-Policy") == "same-origin", path + ": no COOP same-origin")
    check(r.getheader("Cross-Origin-Embedder-Policy") == "require-corp", path + ": no COEP require-corp")
    conn.close()
stalled.close()
plain.close()

# Over plain http the page itself sends another machine's browser to https (loopback stays).
for host, to in (("192.0.2.7:%d" % http_port, "https://192.0.2.7:%d/?play=1045" % port),
                 ("[fd00::7]:%d" % http_port, "https://[fd00::7]:%d/?play=1045" % port),
                 ("127.0.0.1:%d" % http_port, None), ("localhost:%d" % http_port, None),
                 ("bad host\\x:1", None)):
    conn = http.client.HTTPConnection("127.0.0.1", http_port, timeout=20)
    conn.putrequest("GET", "/?play=1045", skip_host=True)
    conn.putheader("Host", host)
    conn.endheaders()
    r = conn.getresponse()
    r.read()
    got = r.getheader("Location") if r.status == 302 else None
    check(got == to, "http by %s: sent to %s, not %s" % (host, got, to))
    conn.close()

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("https: %d addresses named, isolation headers on every answer" % len(printed))
