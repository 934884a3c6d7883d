#!/usr/bin/env bash
# The manifests of the touch service and its windowless starter, read back
# from the built images: per-monitor DPI awareness (v2 first), the rights of
# whoever starts them, and every Windows from 7 to 11 declared. A program
# the system takes for DPI-unaware on a scaled display has its injected
# touches and cursor positions scaled away from the finger.
set -u
command -v python3 >/dev/null || { echo "python3 missing"; exit 77; }
[ -f "$WIN_BIN/VexitraService.exe" ] || { echo "VexitraService.exe not built"; exit 77; }

fail() { echo "FAIL: $*"; exit 1; }

for image in VexitraService.exe VexitraServiceStart.exe; do
    [ -f "$WIN_BIN/$image" ] || fail "$image not built"
    python3 "$SOURCE_DIR/tests/e2e/pe_manifest.py" "$WIN_BIN/$image" >"$TEST_TMP/$image.xml" ||
        fail "$image carries no manifest"
    xml=$(tr -d '\r\n' <"$TEST_TMP/$image.xml" | tr -s ' ')
    for wanted in \
        '<dpiAwareness xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">PerMonitorV2, PerMonitor</dpiAwareness>' \
        '<dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">true/pm</dpiAware>' \
        '<requestedExecutionLevel level="asInvoker" uiAccess="false"/>' \
        '<supportedOS Id="{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"/>' \
        '<supportedOS Id="{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}"/>' \
        '<supportedOS Id="{1f676c76-80e1-4239-95bb-83d0f6d0da78}"/>' \
        '<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>'; do
        case "$xml" in
        *"$wanted"*) ;;
        *) fail "$image: no $wanted in its manifest" ;;
        esac
    done
    # Well-formed, as the loader requires (a broken manifest stops the
    # program from starting at all).
    python3 -c 'import sys, xml.dom.minidom; xml.dom.minidom.parse(sys.argv[1])' "$TEST_TMP/$image.xml" ||
        fail "$image: its manifest is not well-formed XML"
done

# Under Wine the service starts with it (a manifest the loader rejects
# would end it before its first line).
if command -v wine >/dev/null; then
    timeout 60 wine "$WIN_BIN/VexitraService.exe" --version >"$TEST_TMP/version.log" 2>&1 ||
        fail "VexitraService.exe --version did not run: $(cat "$TEST_TMP/version.log")"
fi
echo "touch service manifests: ok"
