#!/usr/bin/env bash
# Signing the Windows release (packaging/windows/sign.sh, as
# scripts/package.sh --sign runs it): with a throwaway code-signing
# certificate made here, the programs and the installer of this build are
# signed and verify with osslsigncode (the setup, and the 64-bit and 32-bit
# programs it holds), with an RFC 3161 timestamp from a timestamp server run
# here; a wrong password signs nothing; the password is
# in no command line; and what the build itself made stays unsigned.
#   signing_test.sh <sign.sh> <package.sh> <scratch dir> <setup.exe>
#                   <packed thermaport.exe> <packed thermaport-cli.exe>
#                   <packed 32-bit thermaport.exe> <packed 32-bit thermaport-cli.exe>
# Leaves <scratch dir>/signed-setup.exe, signed, for the test that installs it.
set -euo pipefail
sign=$1 package=$2 scratch=$3 setup=$4 program=$5 cli_program=$6 program32=$7 cli_program32=$8

fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in osslsigncode openssl python3; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (scripts/install-deps.sh windows)"; exit 77; }
done
real_osslsigncode=$(command -v osslsigncode)

rm -rf "$scratch"
mkdir -p "$scratch/bin"
cd "$scratch"
server=""
trap '[ -z "$server" ] || kill "$server" 2>/dev/null || true' EXIT

unsigned() {
  local out
  out=$("$real_osslsigncode" verify -in "$1" 2>&1) && return 1
  grep -q "No signature found" <<<"$out"
}
# verified FILE [timestamped]: the signature holds against the throwaway
# certificate, with a timestamp from the server here or without any.
verified() {
  local out
  out=$("$real_osslsigncode" verify -CAfile signer.crt -TSA-CAfile tsa.crt -in "$1" 2>&1) ||
    fail "$1 does not verify: $out"
  grep -q "^Signature verification: ok" <<<"$out" || fail "$1: no good signature: $out"
  if [ "${2:-}" = timestamped ]; then
    grep -q "Timestamp Server Signature verification: ok" <<<"$out" || fail "$1 carries no timestamp: $out"
  elif grep -q "Timestamp Server Signature" <<<"$out"; then
    fail "$1 carries a timestamp it was not asked for"
  fi
}

# What the build made is unsigned, and the uninstaller's signing step the
# build runs changes nothing when no certificate is named.
for file in "$setup" "$program" "$cli_program" "$program32" "$cli_program32"; do
  unsigned "$file" || fail "the build's own $(basename "$file") is signed"
done
cp "$cli_program" untouched.exe
env -u THERMAPORT_SIGN_PKCS12 "$sign" --if-asked untouched.exe >/dev/null
cmp -s "$cli_program" untouched.exe || fail "sign.sh --if-asked changed a file with no certificate named"

# A throwaway code-signing certificate, and a timestamp authority.
password='correct horse, battery staple'
printf '%s' "$password" >password
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Thermaport test signer" \
  -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=codeSigning" \
  -keyout signer.key -out signer.crt 2>/dev/null
openssl pkcs12 -export -inkey signer.key -in signer.crt -passout file:password -out signer.pfx
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Thermaport test TSA" \
  -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=critical,timeStamping" \
  -keyout tsa.key -out tsa.crt 2>/dev/null
echo 01 >tsa.serial
cat >tsa.cnf <<'EOF'
[ tsa ]
default_tsa = tsa_config
[ tsa_config ]
serial = tsa.serial
signer_cert = tsa.crt
signer_key = tsa.key
signer_digest = sha256
default_policy = 1.3.6.1.4.1.55555.1
digests = sha256, sha1
accuracy = secs:1
ess_cert_id_alg = sha256
EOF
# RFC 3161 over HTTP: a query posted, openssl's reply returned.
cat >tsa.py <<'EOF'
import http.server, subprocess, sys
class Authority(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        query = self.rfile.read(int(self.headers["Content-Length"]))
        reply = subprocess.run(["openssl", "ts", "-reply", "-config", "tsa.cnf",
                                "-queryfile", "/dev/stdin", "-out", "/dev/stdout"],
                               input=query, capture_output=True, check=True).stdout
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(("127.0.0.1", 0), Authority)
print(server.server_address[1], flush=True)
server.serve_forever()
EOF
python3 tsa.py >tsa.port &
server=$!
for _ in $(seq 50); do [ -s tsa.port ] && break; sleep 0.1; done
[ -s tsa.port ] || fail "the timestamp server did not start"
timestamp_url="http://127.0.0.1:$(cat tsa.port)"

# osslsigncode as sign.sh runs it, its arguments recorded.
cat >bin/osslsigncode <<EOF
#!/bin/sh
printf '%s\n' "\$*" >>"$scratch/osslsigncode.args"
exec "$real_osslsigncode" "\$@"
EOF
chmod +x bin/osslsigncode
export PATH="$scratch/bin:$PATH"
unset THERMAPORT_SIGN_PKCS12 THERMAPORT_SIGN_PASSWORD_FILE THERMAPORT_SIGN_TIMESTAMP_URL

# Each file as package.sh signs it: the password from the environment or
# from a file, the certificate named by option or by the environment.
cp "$program" program.exe
THERMAPORT_SIGN_PASSWORD=$password "$sign" --pkcs12 signer.pfx program.exe >/dev/null
verified program.exe

cp "$cli_program" cli.exe
"$sign" --pkcs12 signer.pfx --password-file password --timestamp-url "$timestamp_url" cli.exe >/dev/null
verified cli.exe timestamped

# The 32-bit pair as package.sh signs both pairs, at once.
cp "$program32" program32.exe
cp "$cli_program32" cli32.exe
"$sign" --pkcs12 signer.pfx --password-file password program32.exe cli32.exe >/dev/null
verified program32.exe
verified cli32.exe

cp "$setup" signed-setup.exe
THERMAPORT_SIGN_PKCS12=signer.pfx THERMAPORT_SIGN_PASSWORD=$password \
  THERMAPORT_SIGN_TIMESTAMP_URL=$timestamp_url "$sign" --if-asked signed-setup.exe >/dev/null
verified signed-setup.exe timestamped

# A wrong password signs nothing and leaves the file as it was.
cp "$program" wrong.exe
if THERMAPORT_SIGN_PASSWORD=wrong "$sign" --pkcs12 signer.pfx wrong.exe >/dev/null 2>&1; then
  fail "signed with a wrong password"
fi
cmp -s "$program" wrong.exe || fail "a failed signing changed the file"
[ ! -e wrong.exe.signing ] || fail "a failed signing left its scratch file"

[ -s osslsigncode.args ] || fail "sign.sh did not run osslsigncode"
grep -qF "$password" osslsigncode.args && fail "the password was on osslsigncode's command line"

# package.sh signs only Windows builds, and takes no password on its command line.
expect_usage_error() {
  local status=0
  # Bounded: were the arguments taken, it would go on to build.
  timeout 20 "$package" "$@" >/dev/null 2>&1 || status=$?
  [ "$status" -eq 2 ] || fail "package.sh $* exited $status, not 2"
}
expect_usage_error --linux --sign signer.pfx
expect_usage_error --windows --timestamp-url "$timestamp_url"
expect_usage_error --windows --sign signer.pfx --password "$password"
expect_usage_error --windows --sign missing.pfx
echo "signed and verified: the 64-bit and 32-bit programs, the setup; unsigned build unsigned"
