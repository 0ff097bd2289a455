#!/usr/bin/env python3
# A second BitTorrent session for the tests: seeds one .torrent from a folder
# on 127.0.0.1 only (no DHT, LSD, UPnP or NAT-PMP), prints "port N", then
# answers "stats" with "uploaded N", "limit N" by setting its upload limit and
# "connect PORT" by calling a peer on 127.0.0.1, "pause" by stopping its
# torrent (which drops every peer) and "resume" by starting it again, until
# its standard input closes. A third argument "tcp" turns uTP off both ways;
# a fourth is the port to listen on (0: any).
import sys

import libtorrent as lt

torrent, folder = sys.argv[1], sys.argv[2]
utp = len(sys.argv) < 4 or 'utp' in sys.argv[3].split(',')
port = int(sys.argv[4]) if len(sys.argv) > 4 else 0
session = lt.session({
    'listen_interfaces': '127.0.0.1:%d' % port,
    'enable_dht': False,
    'enable_lsd': False,
    'enable_upnp': False,
    'enable_natpmp': False,
    'allow_multiple_connections_per_ip': True,
    'user_agent': 'seeder',
    'enable_incoming_utp': utp,
    'enable_outgoing_utp': utp,
})
handle = session.add_torrent({'ti': lt.torrent_info(torrent), 'save_path': folder})
handle.force_recheck()
while True:
    status = handle.status()
    if status.is_seeding:
        break
    session.wait_for_alert(100)
    session.pop_alerts()
print('port', session.listen_port(), flush=True)
for line in sys.stdin:
    words = line.split()
    if words[:1] == ['stats']:
        print('uploaded', handle.status().all_time_upload, flush=True)
    elif words[:1] == ['limit']:
        handle.set_upload_limit(int(words[1]))
        print('ok', flush=True)
    elif words[:1] == ['pause']:
        handle.unset_flags(lt.torrent_flags.auto_managed)
        handle.pause()
        print('ok', flush=True)
    elif words[:1] == ['resume']:
        handle.resume()
        print('ok', flush=True)
    elif words[:1] == ['connect']:
        handle.connect_peer(('127.0.0.1', int(words[1])))
        print('ok', flush=True)
