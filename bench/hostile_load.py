#!/usr/bin/env python3
"""Hostile load on `webapi-host serve` for ./scripts/bench-http --hostile.

Holds IDLE idle connections and SLOW slow ones (a header byte a second),
spread over several loopback source addresses (127.0.1.x for idle,
127.0.2.x for slow), reopening those the server closes; and sends header
floods and oversized bodies (by Content-Length and chunked) in a loop.
Runs until SIGTERM, then prints what it held and sent.

Usage: hostile_load.py PORT [IDLE SLOW IDLE_ADDRS SLOW_ADDRS]
"""
import multiprocessing
import select
import signal
import socket
import sys
import time

port = int(sys.argv[1])
idle_count = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
slow_count = int(sys.argv[3]) if len(sys.argv) > 3 else 200
idle_addrs = int(sys.argv[4]) if len(sys.argv) > 4 else 8
slow_addrs = int(sys.argv[5]) if len(sys.argv) > 5 else 4
stop = multiprocessing.Event()
signal.signal(signal.SIGTERM, lambda *_: stop.set())
stats = {"reopened": 0}
floods_sent = multiprocessing.Value("i", 0)
bodies_sent = multiprocessing.Value("i", 0)
refused = multiprocessing.Value("i", 0)


def connect(source):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.bind((source, 0))
    s.setblocking(False)
    s.connect_ex(("127.0.0.1", port))
    return s


def holders():
    """Idle and slow connections; those the server closes are opened again
    once a second."""
    conns = {}  # socket -> (kind, source, sent)
    for i in range(idle_count):
        s = connect("127.0.1.%d" % (1 + i % idle_addrs))
        conns[s] = ("idle", s.getsockname()[0], 0)
    for i in range(slow_count):
        s = connect("127.0.2.%d" % (1 + i % slow_addrs))
        conns[s] = ("slow", s.getsockname()[0], 0)
    request = b"GET /webapi?api=x&version=1&method=get HTTP/1.1\r\nHost: x\r\nX-Slow: " + b"s" * 100000
    next_byte = time.time() + 1
    closed = []
    while not stop.is_set():
        for s in poll_readable(conns):
            try:
                data = s.recv(4096)
            except OSError:
                data = b""
            if data:
                continue
            kind, source, _ = conns.pop(s)
            s.close()
            closed.append((kind, source))
        if time.time() >= next_byte:
            next_byte += 1
            for kind, source in closed:  # reopened once a second
                stats["reopened"] += 1
                conns[connect(source)] = (kind, source, 0)
            closed.clear()
            for s, (kind, source, sent) in list(conns.items()):
                if kind == "slow":
                    try:
                        s.send(request[sent:sent + 1])
                        conns[s] = (kind, source, sent + 1)
                    except OSError:
                        pass
    held = {"idle": 0, "slow": 0}
    for s, (kind, _, _) in conns.items():
        held[kind] += 1
        s.close()
    stats.update(held)


def poll_readable(conns):
    p = select.poll()
    by_fd = {}
    for s in conns:
        p.register(s, select.POLLIN | select.POLLHUP | select.POLLERR)
        by_fd[s.fileno()] = s
    return [by_fd[fd] for fd, _ in p.poll(200)]


def exchange(source, data):
    """Sends `data` from `source` and reads until the server closes."""
    try:
        s = socket.create_connection(("127.0.0.1", port), timeout=5,
                                     source_address=(source, 0))
    except OSError:
        with refused.get_lock():
            refused.value += 1
        return
    try:
        s.sendall(data)
        s.shutdown(socket.SHUT_WR)  # no further request: the server closes
        while s.recv(65536):
            pass
    except OSError:
        pass
    finally:
        s.close()


def floods():
    """Header floods and oversized bodies, over and over (in a process of
    its own, so that the holders do not slow it down)."""
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    flood = b"GET /webapi HTTP/1.1\r\nHost: x\r\n" + b"".join(
        b"X-Flood-%d: %s\r\n" % (i, b"f" * 200) for i in range(5000))
    big = b"POST /webapi HTTP/1.1\r\nHost: x\r\nContent-Length: 100000000\r\n" \
          b"Content-Type: application/x-www-form-urlencoded\r\n\r\n" + b"a" * 65536
    chunk = b"10000\r\n" + b"a" * 0x10000 + b"\r\n"
    chunked = b"POST /webapi HTTP/1.1\r\nHost: x\r\nConnection: close\r\nTransfer-Encoding: chunked\r\n" \
              b"Content-Type: application/x-www-form-urlencoded\r\n\r\n" + chunk * 80
    while not stop.is_set():
        exchange("127.0.3.1", flood)
        with floods_sent.get_lock():
            floods_sent.value += 1
        exchange("127.0.3.2", big)
        exchange("127.0.3.3", chunked + b"0\r\n\r\n")
        with bodies_sent.get_lock():
            bodies_sent.value += 2


senders = [multiprocessing.Process(target=floods) for _ in range(2)]
for p in senders:
    p.start()
holders()
for p in senders:
    p.terminate()
    p.join()
stats.update(floods=floods_sent.value, bodies=bodies_sent.value,
             refused=refused.value)
print("sockets open at the end: idle=%(idle)d slow=%(slow)d reopened=%(reopened)d floods=%(floods)d "
      "oversized-bodies=%(bodies)d refused=%(refused)d" % stats)
