# Wine server requests per dump, from a slice of the trace that
# "wineserver -d2" writes while a program takes library dumps (message
# 0x504, sent by the library's thread to the window thread):
#   awk -f wine_requests.awk trace.txt trace.txt
# (read twice: the first pass finds the window thread).
# The window thread's requests are grouped by the message it was handling
# when it made them (window handle and message number), the other threads'
# by thread, each with its most frequent request kinds.

function kinds(key,    n, i, j, t, names, counts, out) {
    n = 0
    for (k in count) {
        split(k, parts, SUBSEP)
        if (parts[1] != key) continue
        names[++n] = parts[2]
        counts[n] = count[k]
    }
    # The few largest, largest first.
    for (i = 1; i <= n; ++i)
        for (j = i + 1; j <= n; ++j)
            if (counts[j] > counts[i]) {
                t = counts[i]; counts[i] = counts[j]; counts[j] = t
                t = names[i]; names[i] = names[j]; names[j] = t
            }
    out = ""
    for (i = 1; i <= n && i <= 6; ++i)
        out = out sprintf("%s%s %.2f", (i > 1 ? ", " : ""), names[i], counts[i] / dumps)
    return out
}

function message_name(m) {
    if (m == "0000000f") return "WM_PAINT"
    if (m == "00000113") return "WM_TIMER"
    if (m == "00000014") return "WM_ERASEBKGND"
    if (m == "00000504") return "dump"
    return "message " m
}

BEGIN { handling = "before its first message" }

# First pass: the thread that takes the dumps is the window thread.
NR == FNR {
    if (window == "" && $0 ~ /^[0-9a-f]+: get_message\(\) = 0 \{.*msg=00000504/) {
        window = $1; sub(/:$/, "", window)
    }
    next
}

/^[0-9a-f]+: [a-z_]+\( / {
    thread = $1; sub(/:$/, "", thread)
    request = $2; sub(/\(.*/, "", request)
    if (request == "send_message" && $0 ~ /msg=00000504/) {
        ++dumps
        library = thread
    }
    if (thread == window && request != "get_message") {
        key = handling
    } else if (thread == window) {
        key = "fetching messages"
    } else {
        key = "thread " thread
    }
    ++total[key]
    ++count[key, request]
    ++all
    next
}

/^[0-9a-f]+: get_message\(\) = 0 \{/ {
    thread = $1; sub(/:$/, "", thread)
    match($0, /win=[0-9a-f]+/); win = substr($0, RSTART + 4, RLENGTH - 4)
    match($0, /msg=[0-9a-f]+/); msg = substr($0, RSTART + 4, RLENGTH - 4)
    if (thread == window) handling = message_name(msg) " to window " win
}

END {
    if (dumps == 0) { print "no dump was sent in the traced window"; exit 1 }
    printf "Wine server requests per dump (%d dumps): %.1f\n", dumps, all / dumps
    n = 0
    for (k in total) keys[++n] = k
    for (i = 1; i <= n; ++i)
        for (j = i + 1; j <= n; ++j)
            if (total[keys[j]] > total[keys[i]]) { t = keys[i]; keys[i] = keys[j]; keys[j] = t }
    for (i = 1; i <= n; ++i) {
        label = keys[i]
        if (label == "thread " library) label = label " (the library's, sending the dumps)"
        else if (label !~ /^thread /) label = "window thread, " label
        printf "  %6.2f  %s: %s\n", total[keys[i]] / dumps, label, kinds(keys[i])
    }
}
