#!/usr/bin/env bash
# tavorine-cli over https, end to end: the local rating service behind a TLS front on
# 127.0.0.1 (tests/windows/tls_front.py) with the test authority's certificate. The program
# trusts only the system's roots, so the runs that must pass the authority's check go in a
# private mount namespace whose /etc/ssl/certs holds it as well: hashed, as OpenSSL (and so
# Qt) reads the folder, and in ca-certificates.crt, the bundle Wine reads. The system, as the
# program sees it, trusts the authority, and nothing outside the namespace changes.
#   cli_over_https.sh TAVORINE_CLI RATING_SERVICE SOURCE_DIR [WINE]
# With WINE, TAVORINE_CLI is tavorine-cli.exe, run under it. Exits 77 (skipped) where no mount
# namespace can be made.
set -euo pipefail
cli=$1 service=$2 source=$3 wine=${4:-}
tls=$source/tests/support/tls
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

if ! unshare -r -m true 2>/dev/null; then
  echo "cli_over_https: no mount namespace here; skipped"
  exit 77
fi

# Starts a server in the background, its output in $1 (here, not in a subshell, so that the
# cleanup knows its process).
start() {
  local out=$1
  shift
  "$@" >"$out" 2>/dev/null &
  pids+=($!)
}

# The port of the server whose output is $1, once its first line says where it listens.
port_of() {
  for _ in $(seq 100); do
    if grep -q '^listening on ' "$1"; then
      sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$1" | head -1
      return
    fi
    sleep 0.05
  done
  echo "cli_over_https: the server of $1 did not start" >&2
  exit 1
}

start "$work/service.out" "$service" --port 0 --ratings "$source/data/ratings.csv"
plain=$(port_of "$work/service.out")
start "$work/front.out" python3 "$source/tests/windows/tls_front.py" "$tls/service.pem" "$tls/service-key.pem" "$plain"
start "$work/expired.out" python3 "$source/tests/windows/tls_front.py" "$tls/expired.pem" "$tls/expired-key.pem" "$plain"
start "$work/untrusted.out" python3 "$source/tests/windows/tls_front.py" "$tls/untrusted.pem" "$tls/untrusted-key.pem" "$plain"
secure=$(port_of "$work/front.out")
expired=$(port_of "$work/expired.out")
untrusted=$(port_of "$work/untrusted.out")

mkdir "$work/roots"
cp "$tls/test-ca.pem" "$work/roots/"
openssl rehash "$work/roots"
cat /etc/ssl/certs/ca-certificates.crt "$tls/test-ca.pem" >"$work/roots/ca-certificates.crt" 2>/dev/null \
  || cp "$tls/test-ca.pem" "$work/roots/ca-certificates.crt"
# Wine takes the file by its drive Z:, the build machine's root.
file_arg() { if [[ -n $wine ]]; then echo "Z:$1"; else echo "$1"; fi; }

# Runs tavorine-cli on a fresh copy of the sample named $1 against address $2, trusting the test
# authority when $3 says so; prints its exit status.
run() {
  local name=$1 url=$2 trusted=$3 status=0
  cp "$source/data/sample.gpx" "$work/$name.gpx"
  local program=("$cli")
  [[ -z $wine ]] || program=("$wine" "$cli")
  if [[ $trusted == trusted ]]; then
    TAVORINE_SERVICE_URL="$url" unshare -r -m sh -c 'mount --bind "$1" /etc/ssl/certs && shift && exec "$@"' sh \
      "$work/roots" "${program[@]}" "$(file_arg "$work/$name.gpx")" >"$work/$name.log" 2>&1 || status=$?
  else
    TAVORINE_SERVICE_URL="$url" "${program[@]}" "$(file_arg "$work/$name.gpx")" >"$work/$name.log" 2>&1 || status=$?
  fi
  echo "$status"
}

fail() {
  echo "cli_over_https: $*" >&2
  exit 1
}

[[ $(run http "http://127.0.0.1:$plain/api.php" untrusted) == 0 ]] || fail "the http run failed"
[[ $(run https "https://localhost:$secure/api.php" trusted) == 0 ]] || fail "the https run failed: $(cat "$work/https.log")"
cmp -s "$work/http.gpx" "$work/https.gpx" || fail "the https run wrote other bytes than the http run"
cmp -s "$work/http.gpx" "$source/data/sample.gpx" && fail "the http run rated nothing"

# Refused, with the test authority trusted all the same (Wine keeps the roots it once read in
# its prefix): a certificate by an authority nobody trusts, an expired one. The file stays as
# it was.
[[ $(run untrusted "https://localhost:$untrusted/api.php" trusted) != 0 ]] || fail "an untrusted certificate was accepted"
cmp -s "$work/untrusted.gpx" "$source/data/sample.gpx" || fail "a refused certificate changed the file"
[[ $(run expired "https://localhost:$expired/api.php" trusted) != 0 ]] || fail "an expired certificate was accepted"
cmp -s "$work/expired.gpx" "$source/data/sample.gpx" || fail "an expired certificate changed the file"
grep -q "Failed to get ratings data from the web site. Please try again." "$work/expired.log" \
  || fail "no warning for the refused certificate: $(cat "$work/expired.log")"
echo "cli_over_https: passed"
