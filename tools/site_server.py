#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""tools/site_server.py DIRECTORY PORT: serves the built site on 127.0.0.1.

A file is sent compressed where the browser takes gzip and the site has the
file's ready-made NAME.gz beside it (tools/site.sh writes them): the
WebAssembly and scripts are a quarter of their size that way. Every reply
asks the browser to check for a newer file before using its copy, so a
rebuilt site (and its service worker) is seen at the next visit.
"""
import functools
import http.server
import os
import sys


class SiteHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        '.wasm': 'application/wasm',
        '.webmanifest': 'application/manifest+json',
        '.js': 'text/javascript',
    }

    def send_head(self):
        path = self.translate_path(self.path)
        if os.path.isdir(path):
            path = os.path.join(path, 'index.html')
        packed = path + '.gz'
        takes_gzip = 'gzip' in self.headers.get('Accept-Encoding', '')
        if not (takes_gzip and os.path.isfile(path) and os.path.isfile(packed)):
            return super().send_head()
        try:
            f = open(packed, 'rb')
        except OSError:
            return super().send_head()
        size = os.fstat(f.fileno()).st_size
        self.send_response(200)
        self.send_header('Content-Type', self.guess_type(path))
        self.send_header('Content-Encoding', 'gzip')
        self.send_header('Content-Length', str(size))
        self.send_header('Vary', 'Accept-Encoding')
        self.end_headers()
        return f

    def end_headers(self):
        self.send_header('Cache-Control', 'no-cache')
        super().end_headers()

    def log_message(self, format, *args):
        pass  # a request a line would bury the address


def main():
    if len(sys.argv) != 3:
        sys.exit('usage: site_server.py DIRECTORY PORT')
    directory, port = sys.argv[1], int(sys.argv[2])
    handler = functools.partial(SiteHandler, directory=directory)
    with http.server.ThreadingHTTPServer(('127.0.0.1', port), handler) as server:
        print(f'Serving the site on 127.0.0.1 port {server.server_address[1]}', flush=True)
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass


if __name__ == '__main__':
    main()
