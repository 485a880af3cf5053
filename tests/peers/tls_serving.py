"""TLS for the loopback test servers.

Wrapping the listening socket would do every handshake inside accept(), on
the one thread that accepts: a client that connects and then says nothing
(a browser's spare connection, a client starved on a busy machine) would
hold back every later connection. Here each connection does its handshake
on its own thread, bounded in time; one that fails or stalls is closed
without reaching the handler, so it is never logged or answered.
"""

import ssl

HANDSHAKE_TIMEOUT_S = 30


def serve_tls(server, cert, key):
    """Makes a socketserver.ThreadingMixIn server speak TLS with cert/key."""
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    plain_get_request = server.get_request
    plain_finish_request = server.finish_request

    def get_request():
        sock, address = plain_get_request()
        return context.wrap_socket(sock, server_side=True, do_handshake_on_connect=False), address

    def finish_request(request, client_address):
        timeout = request.gettimeout()
        request.settimeout(HANDSHAKE_TIMEOUT_S)
        try:
            request.do_handshake()
        except OSError:  # ssl.SSLError and socket.timeout among them
            return
        request.settimeout(timeout)
        plain_finish_request(request, client_address)

    server.get_request = get_request
    server.finish_request = finish_request
