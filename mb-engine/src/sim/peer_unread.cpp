// The bytes a TCP client has not read: the socket's own queue, and the peer's receive queue
// through the kernel's socket diagnostics when the peer is on this host.
#include "sim/peer_unread.hpp"

#include <arpa/inet.h>
#include <cstdint>
#include <cstring>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace mb::engine {

namespace {

// The two ends of a connection in the diagnostics' form, with their family; IPv4 ends mapped
// into IPv6 are given as IPv4, the family the peer's socket has.
struct Ends {
  std::uint8_t family = 0;
  inet_diag_sockid id{};  // src: the peer's own end, dst: this socket's end
  bool loopback = false;
};

bool put_end(const sockaddr_storage& a, std::uint8_t& family, __be16& port, __be32 (&addr)[4], bool& loopback) {
  std::memset(addr, 0, sizeof addr);
  if (a.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(a);
    family = AF_INET;
    port = v4.sin_port;
    addr[0] = v4.sin_addr.s_addr;
    loopback = (ntohl(v4.sin_addr.s_addr) >> 24) == 127;
    return true;
  }
  if (a.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(a);
    port = v6.sin6_port;
    if (IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr)) {
      family = AF_INET;
      std::memcpy(&addr[0], v6.sin6_addr.s6_addr + 12, 4);
      loopback = (ntohl(addr[0]) >> 24) == 127;
    } else {
      family = AF_INET6;
      std::memcpy(addr, v6.sin6_addr.s6_addr, 16);
      loopback = IN6_IS_ADDR_LOOPBACK(&v6.sin6_addr);
    }
    return true;
  }
  return false;
}

std::optional<Ends> ends_of(int fd) {
  sockaddr_storage local{}, peer{};
  socklen_t ll = sizeof local, pl = sizeof peer;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &ll) != 0 ||
      ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &pl) != 0)
    return std::nullopt;
  Ends e;
  std::uint8_t local_family = 0;
  bool local_loopback = false;
  if (!put_end(peer, e.family, e.id.idiag_sport, e.id.idiag_src, e.loopback) ||
      !put_end(local, local_family, e.id.idiag_dport, e.id.idiag_dst, local_loopback) || local_family != e.family)
    return std::nullopt;
  e.loopback = e.loopback && local_loopback;
  e.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  e.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  return e;
}

// The receive queue of the peer's socket, found by its two ends; nullopt when it is not found.
std::optional<std::size_t> peer_receive_queue(const Ends& e) {
  const int nl = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (nl < 0) return std::nullopt;
  struct {
    nlmsghdr head;
    inet_diag_req_v2 req;
  } ask{};
  ask.head.nlmsg_len = sizeof ask;
  ask.head.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  ask.head.nlmsg_flags = NLM_F_REQUEST;
  ask.req.sdiag_family = e.family;
  ask.req.sdiag_protocol = IPPROTO_TCP;
  ask.req.idiag_states = ~0u;
  ask.req.id = e.id;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  std::optional<std::size_t> out;
  // The kernel answers a lookup of one socket while it takes the request, so the answer is
  // there when the send returns.
  if (::sendto(nl, &ask, sizeof ask, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) == sizeof ask) {
    alignas(nlmsghdr) unsigned char buf[1024];
    const ssize_t n = ::recv(nl, buf, sizeof buf, MSG_DONTWAIT);
    const auto* h = reinterpret_cast<const nlmsghdr*>(buf);
    if (n >= static_cast<ssize_t>(NLMSG_LENGTH(sizeof(inet_diag_msg))) && NLMSG_OK(h, static_cast<unsigned>(n)) &&
        h->nlmsg_type == SOCK_DIAG_BY_FAMILY) {
      const auto* m = static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
      out = m->idiag_rqueue;
    }
  }
  ::close(nl);
  return out;
}

}  // namespace

std::optional<std::size_t> unread_by_peer(int fd) {
  int queued = 0;
  if (::ioctl(fd, SIOCOUTQ, &queued) != 0 || queued < 0) return std::nullopt;
  std::size_t unread = static_cast<std::size_t>(queued);
  if (auto e = ends_of(fd); e && e->loopback)
    if (auto peer = peer_receive_queue(*e)) unread += *peer;
  return unread;
}

}  // namespace mb::engine
