// Tells systemd that the service is ready (Type=notify), when it runs as
// one: a datagram "READY=1" to $NOTIFY_SOCKET.
#ifndef ZAVI_MEDIASYNC_SYSTEMD_NOTIFY_H_
#define ZAVI_MEDIASYNC_SYSTEMD_NOTIFY_H_

namespace zavi_sync {

// Sends READY=1 when $NOTIFY_SOCKET is set; nothing otherwise. Failures are
// ignored: systemd then says the start timed out.
void NotifyReady();

}  // namespace zavi_sync

#endif  // ZAVI_MEDIASYNC_SYSTEMD_NOTIFY_H_
