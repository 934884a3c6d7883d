#!/bin/bash
# Signed release: with a PKCS#12 certificate, scripts/package signs every
# shipped image, the uninstaller and the installer (osslsigncode). Here a
# throwaway CA and code-signing certificate are made with openssl; each
# signature verifies against that CA, and a copy with one byte changed does
# not. A wrong password fails clearly and leaves no installer; without a
# certificate the build says it is unsigned.

. "$SOURCE_DIR/tests/e2e/lib_ui.sh"

for tool in makensis osslsigncode openssl python3; do
    command -v $tool > /dev/null || { echo "SKIP: $tool missing (scripts/setup installs it)"; exit 77; }
done
BUILD=$(cd "$NATIVE_BIN/../.." && pwd)
[ -f "$BUILD/win/version.txt" ] || { echo "SKIP: no Windows build in $BUILD/win"; exit 77; }
VERSION=$(tr -d '[:space:]' < "$BUILD/win/version.txt")
ui_begin --no-driver

# --- A throwaway CA and a code-signing certificate ---------------------------

PKI="$TEST_TMP/pki"
mkdir -p "$PKI"
(
    cd "$PKI" || exit 1
    openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 \
        -subj "/CN=Vexitra Test CA" -addext "basicConstraints=critical,CA:TRUE" \
        -addext "keyUsage=critical,keyCertSign,cRLSign"
    openssl req -newkey rsa:2048 -nodes -keyout sign.key -out sign.csr -subj "/CN=Vexitra Test Signing"
    printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' > ext.cnf
    openssl x509 -req -in sign.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out sign.pem -days 2 -extfile ext.cnf
    printf 'pass phrase with spaces & more' > password
    openssl pkcs12 -export -inkey sign.key -in sign.pem -certfile ca.pem -out sign.p12 \
        -passout file:password
) > "$TEST_TMP/pki.log" 2>&1 || { cat "$TEST_TMP/pki.log"; echo "FAIL: could not make the test certificates"; exit 1; }

verify() {
    osslsigncode verify -CAfile "$PKI/ca.pem" -in "$1" > "$TEST_TMP/verify.log" 2>&1
}

# --- Signed release ----------------------------------------------------------

OUT="$TEST_TMP/signed"
VEXITRA_BUILD_DIR=$BUILD VEXITRA_PACKAGE_DIR="$OUT" VEXITRA_SIGN_PKCS12="$PKI/sign.p12" \
    VEXITRA_SIGN_PASSWORD_FILE="$PKI/password" bash "$SOURCE_DIR/scripts/package" > "$TEST_TMP/package.log" 2>&1 ||
    { cat "$TEST_TMP/package.log"; echo "FAIL: signed scripts/package"; exit 1; }
SETUP="$OUT/Vexitra-Setup-$VERSION.exe"
[ -f "$SETUP" ] || { echo "FAIL: no signed installer"; exit 1; }
grep -q UNSIGNED "$TEST_TMP/package.log" && bad "a signed build calls itself unsigned"
[ -z "$(ls -A "$OUT" | grep -v "^Vexitra-Setup-$VERSION.exe$")" ] || bad "left in the package folder: $(ls -A "$OUT")"
verify "$SETUP" || bad "the installer does not verify: $(tail -5 "$TEST_TMP/verify.log")"

# The images in its payload, each written out: ours by their file properties,
# the uninstaller as the one NSIS program among them.
mkdir -p "$TEST_TMP/payload"
python3 "$SOURCE_DIR/tests/e2e/nsis_payload.py" "$SETUP" extract "$TEST_TMP/payload" || bad "payload unreadable"
expect_eq "Flashwell.exe FlashwellX.exe Lumivane.exe LumivaneX.exe Uninstall.exe VexitraController.exe VexitraControllerX.exe VexitraLib.dll VexitraService.exe VexitraServiceStart.exe" \
    "$(cd "$TEST_TMP/payload" && ls | sort | tr '\n' ' ' | sed 's/ $//')" "images in the signed installer" || bad "payload"
for image in "$TEST_TMP/payload"/*; do
    verify "$image" || bad "$(basename "$image") does not verify: $(tail -5 "$TEST_TMP/verify.log")"
done

# One byte changed, in the middle of the installer and of a program.
for image in "$SETUP" "$TEST_TMP/payload/VexitraService.exe"; do
    copy="$TEST_TMP/tampered-$(basename "$image")"
    cp "$image" "$copy"
    offset=$(( $(stat -c %s "$copy") / 2 ))
    byte=$(od -An -tu1 -j "$offset" -N1 "$copy" | tr -d ' ')
    printf "$(printf '\\%03o' $(( (byte + 1) % 256 )))" | dd of="$copy" bs=1 seek="$offset" conv=notrunc 2> /dev/null
    cmp -s "$image" "$copy" && bad "the tampered copy of $(basename "$image") is unchanged"
    verify "$copy" && bad "a tampered $(basename "$image") still verifies"
done

# --- A wrong password --------------------------------------------------------

printf 'not the password' > "$PKI/wrong"
OUT="$TEST_TMP/wrong"
VEXITRA_BUILD_DIR=$BUILD VEXITRA_PACKAGE_DIR="$OUT" VEXITRA_SIGN_PKCS12="$PKI/sign.p12" \
    VEXITRA_SIGN_PASSWORD_FILE="$PKI/wrong" bash "$SOURCE_DIR/scripts/package" > "$TEST_TMP/wrong.log" 2>&1 &&
    bad "packaging with a wrong password succeeded"
grep -q "signing .* failed" "$TEST_TMP/wrong.log" || bad "no clear error for a wrong password: $(tail -5 "$TEST_TMP/wrong.log")"
[ -z "$(ls -A "$OUT" 2> /dev/null)" ] || bad "a failed signing left files: $(ls -A "$OUT")"
cmp -s "$BUILD/win/bin/VexitraService.exe" "$TEST_TMP/payload/VexitraService.exe" &&
    bad "the built image itself was signed"

# --- Unsigned, and says so ---------------------------------------------------

OUT="$TEST_TMP/unsigned"
VEXITRA_BUILD_DIR=$BUILD VEXITRA_PACKAGE_DIR="$OUT" bash "$SOURCE_DIR/scripts/package" > "$TEST_TMP/unsigned.log" 2>&1 ||
    bad "unsigned scripts/package"
grep -q "UNSIGNED build" "$TEST_TMP/unsigned.log" || bad "an unsigned build does not say so"
verify "$OUT/Vexitra-Setup-$VERSION.exe" && bad "the unsigned installer verifies"

[ "$failures" -eq 0 ] || exit 1
echo "signing: ok"
