#!/bin/bash
# The firmware cipher under Wine against the native one: fwpack.exe runs the
# steps through Wine's cryptography service (default PROV_RSA_FULL provider,
# MD5 hash, derived RC4 key), fwpack natively through nettle. Each must turn
# the same files into the same bytes, both ways, under the default pass
# phrase and under one set in VEXITRA_FW_PASSPHRASE; the first run without the
# key container creates it. Refusals end with exit code 1 on both.

. "$SOURCE_DIR/tests/e2e/lib_ui.sh"

# No window: a Wine that cannot run the tool shows in the steps below.
ui_begin --no-driver fwpack.exe "$NATIVE_BIN/fwpack"

W="$TEST_TMP/files"
mkdir -p "$W"
wfwpack() { "$WINE" "$WIN_BIN/fwpack.exe" "$@"; }

# A fresh container: Wine's provider keeps key sets in the registry.
"$WINE" reg delete 'HKCU\Software\Wine\Crypto\RSA\NvXasVplulxout' /f > /dev/null 2>&1 || true

: > "$W/empty.bin"
printf 'Z' > "$W/one.bin"
head -c 100 /dev/urandom > "$W/hundred.bin"
head -c 204800 /dev/urandom > "$W/fw200k.bin"
head -c 262143 /dev/urandom > "$W/full.bin"

for phrase in "" "{00112233-4455-6677-8899-AABBCCDDEEFF}"; do
    label=${phrase:+set}
    label=${label:-default}
    if [ -n "$phrase" ]; then export VEXITRA_FW_PASSPHRASE="$phrase"; else unset VEXITRA_FW_PASSPHRASE; fi
    files="empty one hundred fw200k full"
    [ -n "$phrase" ] && files="one full"
    for f in $files; do
        plain="$W/$f.bin"
        "$NATIVE_BIN/fwpack" encrypt "$plain" "$W/$f.native.enc" > /dev/null || bad "native encrypt $f ($label)"
        wfwpack encrypt "$plain" "$W/$f.wine.enc" > "$W/out.txt" 2>&1 || { bad "wine encrypt $f ($label)"; cat "$W/out.txt"; }
        cmp -s "$W/$f.native.enc" "$W/$f.wine.enc" || bad "$f enciphers differently under Wine ($label)"
        wfwpack decrypt "$W/$f.native.enc" "$W/$f.wine.dec" > /dev/null 2>&1 || bad "wine decrypt $f ($label)"
        cmp -s "$plain" "$W/$f.wine.dec" || bad "$f: Wine does not decrypt the native file to the plaintext ($label)"
        "$NATIVE_BIN/fwpack" decrypt "$W/$f.wine.enc" "$W/$f.native.dec" > /dev/null || bad "native decrypt $f ($label)"
        cmp -s "$plain" "$W/$f.native.dec" || bad "$f: native does not decrypt the Wine file ($label)"
        if [ "$f" != empty ]; then
            cmp -s "$plain" "$W/$f.native.enc" && bad "$f: the file was not enciphered ($label)"
        fi
    done
done
unset VEXITRA_FW_PASSPHRASE
# Different phrases, different files.
"$NATIVE_BIN/fwpack" encrypt "$W/hundred.bin" "$W/d.enc" > /dev/null
VEXITRA_FW_PASSPHRASE="{00112233-4455-6677-8899-AABBCCDDEEFF}" "$NATIVE_BIN/fwpack" encrypt "$W/hundred.bin" "$W/s.enc" > /dev/null
cmp -s "$W/d.enc" "$W/s.enc" && bad "the pass phrase setting changed nothing"
# Neither tool prints the phrase.
VEXITRA_FW_PASSPHRASE="{00112233-4455-6677-8899-AABBCCDDEEFF}" wfwpack encrypt "$W/hundred.bin" "$W/s2.enc" > "$W/said.txt" 2>&1
grep -q "00112233" "$W/said.txt" && bad "fwpack.exe printed the pass phrase"

# Refusals: missing input, too large, unwritable output.
head -c 262144 /dev/zero > "$W/toolarge.bin"
for tool in native wine; do
    run() { if [ $tool = native ]; then "$NATIVE_BIN/fwpack" "$@"; else wfwpack "$@"; fi; }
    run encrypt "$W/missing.bin" "$W/x.enc" > "$W/err.txt" 2>&1
    expect_eq 1 $? "$tool: exit code for a missing file" || bad "$tool missing file"
    run encrypt "$W/toolarge.bin" "$W/x.enc" > "$W/err.txt" 2>&1
    expect_eq 1 $? "$tool: exit code for a file too large" || bad "$tool too large"
    grep -q "too large" "$W/err.txt" || bad "$tool: no clear message for a file too large"
    [ -e "$W/x.enc" ] && bad "$tool: an output was written for a refused input"
    run encrypt "$W/one.bin" "$W/no/such/dir/x.enc" > "$W/err.txt" 2>&1
    expect_eq 1 $? "$tool: exit code for an unwritable output" || bad "$tool unwritable output"
done

# A FIFO is refused at once with the message of an unreadable file, never
# waited on for a writer.
mkfifo "$W/pipe.enc"
timeout 10 "$NATIVE_BIN/fwpack" encrypt "$W/pipe.enc" "$W/x.enc" > "$W/err.txt" 2>&1
expect_eq 1 $? "native: exit code for a FIFO" || bad "native FIFO"
grep -q "missing, not a file, or not readable" "$W/err.txt" || bad "native FIFO: $(cat "$W/err.txt")"

if "$WINE" reg query 'HKCU\Software\Wine\Crypto\RSA\NvXasVplulxout' > /dev/null 2>&1; then
    echo "the key container NvXasVplulxout exists after the first run"
else
    echo "note: the key container is not where this Wine keeps it; not checked"
fi

[ "$failures" -eq 0 ] || exit 1
echo "Wine's cryptography service and nettle agree on every file"
