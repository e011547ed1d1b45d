#!/usr/bin/env bash
# wyrt push with the real thing on loopback: a receiver that fails in all ways, killed and started again at random, as the
# pusher is; TLS and tokens; a full disk for the cursor; VictoriaMetrics, whose answers are what the logs say; fifty hosts.
set -u
# shellcheck source=tests/live/common.bash
. "$(dirname -- "${BASH_SOURCE[0]}")/common.bash"
export LC_ALL=C.UTF-8
: "${WYRT:?}"
server victoria-metrics victoria-metrics # before the network is another one
victoria=$found
export victoria
in_namespaces new-push
if ! command -v python3 >/dev/null; then
    echo 'skip new-push: there is no python3'
    exit 0
fi
server victoria-metrics victoria-metrics
victoria=$found
ip link set lo up 2>/dev/null || python3 -c '
import fcntl, socket, struct
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
fcntl.ioctl(s, 0x8914, struct.pack("16sh", b"lo", 1 | 64))' # SIOCSIFFLAGS: up, running

sandbox=$(mktemp -d) || exit 1
started=()
end() {
    for one in "${started[@]}"; do kill -9 "$one" 2>/dev/null; done
    wait 2>/dev/null
    umount "$sandbox/small" 2>/dev/null
    rm -rf "$sandbox"
}
trap end EXIT
cd "$sandbox" || exit 1

# --- A receiver that does what the file `mode` says: each body that it takes is added to `taken`
cat >receiver.py <<'END'
import gzip, http.server, os, random, ssl, sys, time
class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def log_message(self, *words): pass
    def answer(self, status, text="", **more):
        self.send_response(status)
        for name, value in more.items(): self.send_header(name.replace("_", "-"), value)
        self.send_header("Content-Length", str(len(text)))
        self.end_headers()
        self.wfile.write(text.encode())
    def take(self, body):
        with open("taken", "ab", buffering=0) as file: file.write(body)
    def cut(self):
        self.close_connection = True
        self.connection.close()
    def do_POST(self):
        mode = open("mode").read().strip()
        if mode == "random": mode = random.choice("ok ok ok ok ok 429 500 cut lost half".split())
        body = self.rfile.read(int(self.headers["Content-Length"]) if mode != "half" else 10)
        with open("seen", "a") as file: print(mode, self.headers["Authorization"], file=file)
        if mode == "half": return self.cut()
        assert self.headers["Content-Encoding"] == "gzip"
        if mode == "hang": time.sleep(100)
        if mode == "cut": return self.cut()
        if mode == "429": return self.answer(429, Retry_After="1")
        if mode.isdigit(): return self.answer(int(mode), "no,\n" + "x" * 100000)
        self.take(gzip.decompress(body))
        if mode == "lost": return self.cut() # taken, but the sender does not know
        self.answer(204)
server = http.server.ThreadingHTTPServer(("127.0.0.1", int(sys.argv[1])), Handler)
if len(sys.argv) > 2:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[2])
    server.socket = context.wrap_socket(server.socket, server_side=True)
server.serve_forever()
END
receiver=''
start_receiver() { # PORT [CERTIFICATE]
    python3 receiver.py "$@" 2>>receiver.err &
    receiver=$!
    started+=("$receiver")
    for _ in {1..100}; do
        (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return
        sleep 0.1
    done
}
stop_receiver() {
    kill -9 "$receiver" 2>/dev/null
    wait "$receiver" 2>/dev/null
}
pushing=("$WYRT" push logs --cursor state/cursor --top 200 --url http://127.0.0.1:8428/write)
# What is missing in `taken`, or there is too much, compared with the logs as `wyrt export` has them.
compare() { # LOG...
    "$WYRT" export --format influx "$@" 2>&1 | sort -u >wanted
    sort -u taken >got
    [ "$(wc -l <wanted)" -gt 100 ] || echo "only $(wc -l <wanted) points are wanted"
    diff wanted got | grep '^[<>]' | cut -c 1-200
}

# --- A recorder, a receiver and a pusher, of which two are killed again and again
mkdir state
"$WYRT" record cpu mem disk self --dir logs -i 100ms 2>recorder.err &
recorder=$!
started+=("$recorder")
for _ in {1..100}; do [ -s logs/current.wyrt ] && break; sleep 0.1; done
echo random >mode
start_receiver 8428
for round in {1..12}; do
    "${pushing[@]}" 2>>push.err &
    pusher=$!
    started+=("$pusher")
    sleep "$((RANDOM % 2)).$((RANDOM % 10))"
    if ((round % 3 == 0)); then stop_receiver; start_receiver 8428; fi
    sleep "$((RANDOM % 2)).$((RANDOM % 10))"
    kill -9 "$pusher"
    wait "$pusher" 2>/dev/null
done
kill "$recorder" && wait "$recorder"
echo ok >mode
"${pushing[@]}" --once 2>>push.err || bad 'push: the last run' "$(tail -1 push.err)"
verdict 'push: killed, cut off and refused, every point is there with its value' "$(compare logs)"
verdict 'push: the receiver has failed in all ways' "$(for mode in ok 429 500 cut lost half; do grep -q "^$mode " seen || echo "never $mode"; done)"
rm -f taken
"${pushing[@]}" --once 2>err
verdict 'push: what was sent is not sent again' "$(cat err taken 2>/dev/null | head -1)"

# --- Signals and trouble
echo hang >mode
"$WYRT" record cpu -i 100ms -c 3 -o more.wyrt
mkdir state2
"$WYRT" push more.wyrt --cursor state2/cursor --url http://127.0.0.1:8428/write 2>err &
pusher=$!
sleep 1.5
begun=$(date +%s%3N)
kill -TERM "$pusher"
wait "$pusher"
status=$?
verdict 'push: SIGTERM ends it while a receiver is silent' "$(
    [ "$status" = 0 ] || echo "status $status: $(<err)"
    took=$(($(date +%s%3N) - begun))
    [ "$took" -lt 3000 ] || echo "it took $took ms"
)"
for mode in 401 404 301 400 413; do
    echo "$mode" >mode
    "$WYRT" push more.wyrt --once --cursor state2/cursor --url http://127.0.0.1:8428/write 2>err
    status=$?
    verdict "push: an answer $mode is said once, and nothing is lost" "$(
        [ "$status" = 1 ] || echo "status $status"
        [ "$(grep -c "the receiver answers $mode" err)" = 1 ] || cat err
    )"
done
echo ok >mode
rm -f taken
"$WYRT" push more.wyrt --once --cursor state2/cursor --url http://127.0.0.1:8428/write 2>err || bad 'push: after trouble' "$(<err)"
"$WYRT" export more.wyrt --format influx | sort -u >wanted
verdict 'push: after trouble all is sent' "$(sort -u taken | diff wanted - | head -1)"
"$WYRT" push more.wyrt --once --cursor nowhere/cursor --url http://127.0.0.1:8428/write 2>err
verdict 'push: a cursor that cannot be written' "$([ "$?" = 1 ] && [ "$(wc -l <err)" = 1 ] || cat err)"
"$WYRT" push --url http://name:secret@127.0.0.1/ 2>err
verdict 'push: a password on the command line is refused, and not shown' "$([ "$?" = 2 ] && ! grep -q secret err || cat err)"

# --- A full disk for the cursor
mkdir small
if mount -t tmpfs -o size=64k tmpfs small 2>/dev/null; then
    head -c 1m /dev/zero >small/full 2>/dev/null
    rm -f taken
    "$WYRT" push more.wyrt --once --cursor small/cursor --url http://127.0.0.1:8428/write 2>err
    status=$?
    verdict 'push: a full disk for the cursor' "$(
        [ "$status" = 0 ] || echo "status $status: $(<err)"
        grep -q 'No space left on device' err || echo "it says: $(<err)"
        sort -u taken | diff wanted - | head -1
    )"
    rm small/full
    "$WYRT" push more.wyrt --once --cursor small/cursor --url http://127.0.0.1:8428/write 2>err
    verdict 'push: room for the cursor again' "$(cat err; [ -s small/cursor ] || echo 'there is no cursor')"
    umount small
else
    echo 'skip push, a full disk: no filesystem can be mounted'
fi
stop_receiver

# --- TLS, tokens, passwords
if command -v openssl >/dev/null; then
    openssl req -x509 -newkey rsa:2048 -nodes -keyout key -out cert -days 2 -subj /CN=localhost \
        -addext subjectAltName=DNS:localhost,IP:127.0.0.1 2>/dev/null
    cat key cert >both
    start_receiver 8429 both
    secure() { "$WYRT" push more.wyrt --once --cursor state3/cursor --url https://127.0.0.1:8429/write "$@" 2>err; }
    mkdir state3
    rm -f seen
    secure
    verdict 'push: a certificate that nobody has signed is refused' "$(
        grep -q 'no answer from the receiver: SSL certificate' err && [ ! -e seen ] || cat err seen)"
    echo 'Token abc123' >token
    secure --ca cert --token-file token
    verdict 'push: by TLS, with a token' "$(grep -qx 'ok Token abc123' seen || cat err seen)"
    rm -r state3/cursor seen
    echo pass >password
    secure --ca cert --user me --password-file password
    verdict 'push: by TLS, with a password' "$(grep -qx "ok Basic $(printf me:pass | base64)" seen || cat err seen)"
    stop_receiver
else
    echo 'skip push, TLS: there is no openssl'
fi

# --- VictoriaMetrics
if [ -z "$victoria" ]; then
    echo 'skip push, VictoriaMetrics: its package cannot be had'
    exit 0
fi
start_victoria() {
    "$victoria" -storageDataPath=data -httpListenAddr=127.0.0.1:8427 -retentionPeriod=100y -dedup.minScrapeInterval=1ms \
        -memory.allowedBytes=200MB >>victoria.log 2>&1 &
    store=$!
    started+=("$store")
    for _ in {1..200}; do
        (exec 3<>/dev/tcp/127.0.0.1/8427) 2>/dev/null && return
        sleep 0.1
    done
}
cat >victoria.py <<'END'
# What the store has, and what the logs say, as (name, labels, milliseconds): value.
import collections, json, re, subprocess, sys, urllib.request
at = "http://127.0.0.1:8427"
urllib.request.urlopen(at + "/internal/force_flush").read()
got = {}
query = at + "/api/v1/export?match[]=%7B__name__!=%22%22%7D"
for line in urllib.request.urlopen(query):
    row = json.loads(line)
    labels = dict(row["metric"])
    name = labels.pop("__name__")
    labels.pop("db", None)
    for value, time in zip(row["values"], row["timestamps"]):
        key = name, tuple(sorted(labels.items())), time
        assert key not in got, ("twice", key)
        got[key] = value
wanted = {}
for text in open("wanted", encoding="utf-8", newline="\n"):
    head, fields, time = re.fullmatch(r"((?:\\.|[^ \\])+) (\S+) (\d+)\n", text).groups()
    parts = re.split(r"(?<!\\),", head)
    labels = dict(part.split("=", 1) if "\\=" not in part else re.split(r"(?<!\\)=", part, maxsplit=1) for part in parts[1:])
    labels = {name: re.sub(r"\\([ ,=])", r"\1", value) for name, value in labels.items()}
    for field in fields.split(","):
        name, value = field.split("=")
        wanted[parts[0] + "_" + name, tuple(sorted(labels.items())), int(time) // 1000000] = float(value.rstrip("i"))
assert len(wanted) > int(sys.argv[1]), len(wanted)
missing, more = wanted.keys() - got.keys(), got.keys() - wanted.keys()
assert not missing and not more, (len(wanted), len(missing), len(more), sorted(missing)[:2], sorted(more)[:2])
for key, value in wanted.items():
    assert abs(got[key] - value) <= abs(value) * 1e-9, (key, got[key], value)
END
start_victoria
rm -f state/cursor
# Half of it, then the store and the pusher begin again.
middle=$(awk -F, '/^END/ { t[n++] = $2 } END { print t[int(n / 2)] }' logs/current.wyrt 2>/dev/null)
at=http://127.0.0.1:8427/write
"$WYRT" "${pushing[@]}" --once --cursor state/cursor --top 200 --url "$at" ${middle:+--until "$middle"} 2>err || bad 'push: half of a log' "$(<err)"
kill -TERM "$store" && wait "$store" 2>/dev/null
"${pushing[@]}" --url "$at" 2>err &
pusher=$!
sleep 1.5
start_victoria
sleep 6
kill -TERM "$pusher"
wait "$pusher"
"$WYRT" export logs --format influx >wanted
verdict 'push: VictoriaMetrics has every point of the logs once' "$(python3 victoria.py 1000 2>&1 | tail -1)"

# --- Fifty hosts at once
hosts=0
for i in {1..50}; do
    unshare --uts bash -c "hostname host$i && exec '$WYRT' record cpu mem disk -i 50ms -c 4 -o host$i.wyrt" 2>err && hosts=$((hosts + 1))
done
if ((hosts == 50)); then
    pushers=()
    for i in {1..50}; do
        mkdir "state.$i"
        "$WYRT" push "host$i.wyrt" --once --cursor "state.$i/cursor" --top 200 --url "$at" 2>>fifty.err &
        pushers+=("$!")
    done
    failures=0
    for one in "${pushers[@]}"; do wait "$one" || failures=$((failures + 1)); done
    for i in {1..50}; do "$WYRT" export "host$i.wyrt" --format influx >>wanted; done
    verdict 'push: fifty hosts at once' "$(
        ((failures == 0)) || echo "$failures failed: $(tail -1 fifty.err)"
        python3 victoria.py 5000 2>&1 | tail -1
    )"
else
    echo 'skip push, fifty hosts: no host names can be given'
fi
