#!/bin/sh
# tls-servers.sh start|stop DIR: three https servers on 127.0.0.1 for the
# updater's channel tests, each serving DIR/www as files that hold a whole
# HTTP response (status line, headers with Content-Length, body). Certificates
# are made afresh at every start:
#   trusted   "localhost", issued by DIR/ca.der (the test trusts that CA)
#   unknown   "localhost", issued by a CA nobody trusts
#   wrongname "other.example", issued by DIR/ca.der
# DIR/ports names each server's port ("trusted 40123"); the servers' process ids
# go to DIR/pids for the stop.
set -eu

action=${1:?usage: tls-servers.sh start|stop DIR}
dir=${2:?usage: tls-servers.sh start|stop DIR}

stop() {
    [ -f "$dir/pids" ] || return 0
    while read -r pid; do
        kill "$pid" 2>/dev/null || true
    done <"$dir/pids"
    rm -f "$dir/pids"
}

if [ "$action" = stop ]; then
    stop
    exit 0
fi
[ "$action" = start ] || { echo "unknown action $action" >&2; exit 2; }

command -v openssl >/dev/null || { echo "openssl is not installed (./dev setup installs it)" >&2; exit 1; }
stop
rm -rf "$dir"
mkdir -p "$dir/www"
cd "$dir"

authority() { # NAME: a self-signed CA
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Veltra test $1" \
        -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign \
        -keyout "$1.key" -out "$1.pem" 2>/dev/null
}
server() { # NAME HOST CA: a server certificate for HOST issued by CA
    openssl req -new -newkey rsa:2048 -nodes -subj "/CN=$2" -keyout "$1.key" -out "$1.csr" 2>/dev/null
    printf 'subjectAltName=DNS:%s\nextendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\n' "$2" >"$1.ext"
    openssl x509 -req -in "$1.csr" -CA "$3.pem" -CAkey "$3.key" -CAcreateserial -days 2 \
        -extfile "$1.ext" -out "$1.pem" 2>/dev/null
}

authority ca
authority rogue
openssl x509 -in ca.pem -outform der -out ca.der
server trusted localhost ca
server unknown localhost rogue
server wrongname other.example ca

: >ports
: >pids
for name in trusted unknown wrongname; do
    # -HTTP sends each file as it is: the response files carry their own
    # Content-Length, without which WinINet's read would wait for more.
    (cd www && exec setsid openssl s_server -HTTP -accept 127.0.0.1:0 -cert "../$name.pem" \
        -key "../$name.key" </dev/null >"../$name.log" 2>&1) &
    echo $! >>pids
    port=
    for _ in $(seq 100); do
        port=$(sed -n 's/^ACCEPT 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$name.log")
        [ -n "$port" ] && break
        sleep 0.1
    done
    [ -n "$port" ] || { echo "the $name server did not start:" >&2; cat "$name.log" >&2; stop; exit 1; }
    echo "$name $port" >>ports
done
