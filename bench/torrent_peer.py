#!/usr/bin/python3
"""The other BitTorrent peers of bench/compare_torrents.sh, over python3-libtorrent.

  torrent_peer.py seed TORRENT FOLDER READY_FILE
      Seeds TORRENT from FOLDER after checking every piece, then writes
      "PEER_PORT TRACKER_PORT" to READY_FILE and runs until killed. The
      tracker (http://127.0.0.1:TRACKER_PORT/announce) answers every announce
      with this seeder, and the seeder calls the announcing peer back: a
      client that refuses loopback peers from trackers (transmission) is
      reached that way.
  torrent_peer.py fetch TORRENT FOLDER PEER
      A plain libtorrent client with the library's default settings (only the
      listen address and the peer searches changed): downloads TORRENT into
      FOLDER from PEER ("127.0.0.1:port") and exits once every piece is in.
  torrent_peer.py announce TORRENT URL OUT
      Writes TORRENT with URL as its tracker to OUT (the info hash is kept).

Everything stays on 127.0.0.1: no DHT, LSD, UPnP or NAT-PMP.
"""

import http.server
import os
import sys
import threading
import time
import urllib.parse

import libtorrent as lt

LOCAL = "127.0.0.1"


def quiet_settings():
    return {
        "listen_interfaces": f"{LOCAL}:0",
        "enable_dht": False,
        "enable_lsd": False,
        "enable_upnp": False,
        "enable_natpmp": False,
        "alert_mask": lt.alert_category.status | lt.alert_category.error | lt.alert_category.storage,
    }


def wait_for(session, handle, done, limit):
    """Reads alerts until done(status) holds; fails after `limit` seconds."""
    deadline = time.monotonic() + limit
    while not done(handle.status()):
        if time.monotonic() > deadline:
            sys.exit(f"torrent_peer: no end after {limit} s: {handle.status().state}")
        session.wait_for_alert(200)
        for alert in session.pop_alerts():
            if isinstance(alert, lt.torrent_error_alert) or isinstance(alert, lt.file_error_alert):
                sys.exit(f"torrent_peer: {alert.message()}")


def seed(torrent, folder, ready_file):
    settings = lt.high_performance_seed()
    settings.update(quiet_settings())
    # Every client comes from 127.0.0.1, one after another.
    settings["allow_multiple_connections_per_ip"] = True
    # Room for a fast client's uTP acknowledgements: with the system's
    # default buffer the seeder drops them and slows every client alike.
    settings["recv_socket_buffer_size"] = 4 << 20
    settings["send_socket_buffer_size"] = 4 << 20
    session = lt.session(settings)
    params = lt.add_torrent_params()
    params.ti = lt.torrent_info(torrent)
    params.save_path = folder
    params.flags &= ~lt.torrent_flags.auto_managed
    params.flags &= ~lt.torrent_flags.paused
    handle = session.add_torrent(params)
    wait_for(session, handle, lambda s: s.is_seeding, 600)

    calls = []
    lock = threading.Lock()

    class Tracker(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            query = urllib.parse.parse_qs(urllib.parse.urlparse(self.path).query)
            port = int(query.get("port", ["0"])[0])
            if port and query.get("event", [""])[0] != "stopped":
                with lock:
                    calls.append(port)
            own = bytes(map(int, LOCAL.split("."))) + session.listen_port().to_bytes(2, "big")
            body = b"d8:intervali1800e5:peers6:" + own + b"e"
            self.send_response(200)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    tracker = http.server.ThreadingHTTPServer((LOCAL, 0), Tracker)
    threading.Thread(target=tracker.serve_forever, daemon=True).start()
    with open(ready_file + ".part", "w") as out:
        out.write(f"{session.listen_port()} {tracker.server_address[1]}\n")
    os.rename(ready_file + ".part", ready_file)
    while True:
        session.wait_for_alert(100)
        session.pop_alerts()
        with lock:
            ports, calls[:] = list(calls), []
        for port in ports:
            handle.connect_peer((LOCAL, port))


def fetch(torrent, folder, peer):
    session = lt.session(quiet_settings())
    params = lt.add_torrent_params()
    params.ti = lt.torrent_info(torrent)
    params.save_path = folder
    handle = session.add_torrent(params)
    host, port = peer.rsplit(":", 1)
    handle.connect_peer((host, int(port)))
    wait_for(session, handle, lambda s: s.is_seeding, 3600)


def announce(torrent, url, out):
    with open(torrent, "rb") as source:
        meta = lt.bdecode(source.read())
    meta[b"announce"] = url.encode()
    with open(out, "wb") as target:
        target.write(lt.bencode(meta))


def main(argv):
    commands = {"seed": (seed, 3), "fetch": (fetch, 3), "announce": (announce, 3)}
    if len(argv) < 2 or argv[1] not in commands or len(argv) - 2 != commands[argv[1]][1]:
        sys.exit(__doc__)
    command, _ = commands[argv[1]]
    command(*argv[2:])


if __name__ == "__main__":
    main(sys.argv)
