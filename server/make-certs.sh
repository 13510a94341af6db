#!/bin/sh
# Makes the development song server's certificates in DIR: a local CA (ca.crt) and a server
# certificate for 127.0.0.1, localhost and *.songs.localhost signed by it (server.crt, server.key). The game trusts
# ca.crt through the "songServerCA" setting. The CA's key is thrown away once it has signed, so
# nothing else can ever be signed by it; new certificates mean a new CA in the same file.
# Existing certificates are kept while they stay valid for another day; --force makes new ones.
set -eu
if [ $# -lt 1 ]; then
    echo "usage: $0 DIR [--force]" >&2
    exit 2
fi
dir=$1
force=${2:-}
mkdir -p "$dir"
cd "$dir"
if [ "$force" != "--force" ] && [ -f ca.crt ] && [ -f server.crt ] && [ -f server.key ] &&
    openssl x509 -checkend 86400 -noout -in server.crt >/dev/null 2>&1 &&
    openssl verify -CAfile ca.crt server.crt >/dev/null 2>&1; then
    exit 0
fi
umask 077
tmp=$(mktemp -d ./.certs.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
    -keyout "$tmp/ca.key" -out "$tmp/ca.crt" -days 3650 \
    -subj "/CN=Velmora development song server CA" \
    -addext "basicConstraints=critical,CA:TRUE,pathlen:0" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
    -keyout "$tmp/server.key" -out "$tmp/server.csr" -subj "/CN=127.0.0.1" 2>/dev/null
cat > "$tmp/ext.cnf" <<'EXT'
basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature
extendedKeyUsage=serverAuth
subjectAltName=IP:127.0.0.1,DNS:localhost,DNS:*.songs.localhost
EXT
openssl x509 -req -in "$tmp/server.csr" -CA "$tmp/ca.crt" -CAkey "$tmp/ca.key" -CAcreateserial \
    -out "$tmp/server.crt" -days 825 -extfile "$tmp/ext.cnf" 2>/dev/null
chmod 644 "$tmp/ca.crt" "$tmp/server.crt"
mv "$tmp/server.key" server.key
mv "$tmp/server.crt" server.crt
mv "$tmp/ca.crt" ca.crt
