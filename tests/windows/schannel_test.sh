#!/usr/bin/env bash
# Runs the Schannel test program under Wine against tls_services.py, which runs outside Wine on
# 127.0.0.1 (Wine's programs reach it there): the services' ports go to the program in
# TAVORINE_TLS_SERVICES ("NAME=PORT NAME=PORT ..."); the control port of tls_relays.py, which
# puts TLS in front of the program's own scripted services, in TAVORINE_TLS_RELAYS.
#
# Wine's root store is the host's: each process reads it from /etc/ssl/certs and takes no
# additions (CertAddCertificateContextToStore on it succeeds and changes nothing). So the
# program runs in a private mount namespace whose /etc/ssl/certs/ca-certificates.crt is the
# system's bundle and the test authority: the system, as the program sees it, trusts it, and
# nothing outside the namespace changes. Exits 77 (skipped) where no namespace can be made.
#   schannel_test.sh WINE TEST_PROGRAM CERTIFICATE_FOLDER
set -euo pipefail
wine=$1 program=$2 certificates=$3
if ! unshare -r -m true 2>/dev/null; then
  echo "schannel_test: no mount namespace here; skipped"
  exit 77
fi
here=$(cd "$(dirname "$0")" && pwd)
out=$(mktemp)
roots=$(mktemp -d)
relays_out=$(mktemp)
python3 "$here/tls_services.py" "$certificates" >"$out" &
services=$!
python3 "$here/tls_relays.py" >"$relays_out" &
relays=$!
trap 'kill $services $relays 2>/dev/null || true; rm -rf "$out" "$relays_out" "$roots"' EXIT
for _ in $(seq 200); do
  grep -q '^ready$' "$out" && break
  sleep 0.05
done
grep -q '^ready$' "$out" || { echo "schannel_test: the services did not start" >&2; exit 1; }
for _ in $(seq 200); do
  grep -q '^listening on ' "$relays_out" && break
  sleep 0.05
done
relay_port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$relays_out")
[[ -n $relay_port ]] || { echo "schannel_test: the relays did not start" >&2; exit 1; }
cat /etc/ssl/certs/ca-certificates.crt "$certificates/test-ca.pem" >"$roots/ca-certificates.crt" 2>/dev/null \
  || cp "$certificates/test-ca.pem" "$roots/ca-certificates.crt"
TAVORINE_TLS_RELAYS=$relay_port TAVORINE_TLS_SERVICES=$(grep '=' "$out" | tr '\n' ' ') unshare -r -m sh -c \
  'mount --bind "$1" /etc/ssl/certs && exec "$2" "$3"' sh "$roots" "$wine" "$program"
