#!/usr/bin/python3
"""Drives a headless Chromium started with --remote-debugging-port=0 through
its DevTools protocol (python3-websockets), for the service's tests.

    cdp_page.py open PROFILE URL            opens URL in a new tab
    cdp_page.py wait PROFILE URLPART EXPR S evaluates the JavaScript EXPR in the
                                            tab whose address holds URLPART until
                                            it gives a true value (at most S
                                            seconds); prints the value (JSON)
    cdp_page.py shot PROFILE URLPART FILE   saves a PNG of what that tab shows

PROFILE is the browser's --user-data-dir: Chromium writes the port it chose
into its DevToolsActivePort file.
"""
import asyncio
import base64
import json
import os
import sys
import time
import urllib.parse
import urllib.request

import websockets


def devtools_port(profile, seconds=60):
    path = os.path.join(profile, "DevToolsActivePort")
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            with open(path) as f:
                return int(f.readline())
        except (OSError, ValueError):
            time.sleep(0.1)
    sys.exit("no DevToolsActivePort from the browser")


def targets(port):
    with urllib.request.urlopen(f"http://127.0.0.1:{port}/json/list") as reply:
        return json.load(reply)


def find_tab(port, part, seconds=30):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        for t in targets(port):
            if t.get("type") == "page" and part in t.get("url", ""):
                return t["webSocketDebuggerUrl"]
        time.sleep(0.1)
    sys.exit(f"no tab at {part}")


async def call(url, method, params=None):
    async with websockets.connect(url, max_size=None) as ws:
        await ws.send(json.dumps({"id": 1, "method": method, "params": params or {}}))
        while True:
            reply = json.loads(await ws.recv())
            if reply.get("id") == 1:
                if "error" in reply:
                    sys.exit(f"{method}: {reply['error']}")
                return reply["result"]


def evaluate(url, expression):
    result = asyncio.run(call(url, "Runtime.evaluate",
                              {"expression": expression, "returnByValue": True}))
    return result.get("result", {}).get("value")


def main():
    command, profile = sys.argv[1], sys.argv[2]
    port = devtools_port(profile)
    if command == "open":
        quoted = urllib.parse.quote(sys.argv[3], safe=":/?=&")
        request = urllib.request.Request(f"http://127.0.0.1:{port}/json/new?{quoted}", method="PUT")
        urllib.request.urlopen(request).read()
    elif command == "wait":
        part, expression, seconds = sys.argv[3], sys.argv[4], float(sys.argv[5])
        url = find_tab(port, part)
        deadline = time.monotonic() + seconds
        value = None
        while time.monotonic() < deadline:
            value = evaluate(url, expression)
            if value:
                print(json.dumps(value))
                return
            time.sleep(0.2)
        sys.exit(f"not true within {seconds} s: {expression} (last {value!r})")
    elif command == "shot":
        url = find_tab(port, sys.argv[3])
        result = asyncio.run(call(url, "Page.captureScreenshot", {"format": "png"}))
        with open(sys.argv[4], "wb") as out:
            out.write(base64.b64decode(result["data"]))
    else:
        sys.exit(f"unknown command {command}")


if __name__ == "__main__":
    main()
