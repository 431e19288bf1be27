// A wide-area link between clients and a server on loopback, for the benchmarks:
//   wan-relay --listen PORT --to ADDRESS:PORT --rtt-ms N [--rate-mbit M]
// Every connection accepted on PORT (0: a free port, printed on stdout) is connected to the
// target and carried both ways as a link with a round trip of N ms would carry it:
//  - every byte arrives half a round trip after it was sent, in either direction;
//  - the client's first bytes wait one round trip more, the cost of TCP's handshake;
//  - the server's bytes go out under a slow-start congestion window that starts at 10 segments
//    and grows by every byte acknowledged (a byte is acknowledged when it has arrived and half a
//    round trip more has passed), up to a receive window of 6 MiB;
//  - with --rate-mbit, all connections share one bandwidth cap in the server's direction (a
//    token bucket).
// The end of a side's stream reaches the other side after the data before it, so half-closes
// and closes pass through; a connection reset or an error closes both sides at once. Each
// direction queues a bounded number of bytes: a side is not read while its queue is full.
// On SIGINT or SIGTERM the relay prints how many connections it carried and the most it carried
// at once to stderr ("connections=C most_at_once=M"), then exits.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace {

using Nanos = int64_t;
constexpr Nanos kNever = INT64_MAX;
constexpr size_t kSegment = 1460;
constexpr uint64_t kInitialWindow = 10 * kSegment;
constexpr uint64_t kReceiveWindow = 6 << 20;
constexpr size_t kServerQueue = 8 << 20;  // the server's bytes not yet delivered to the client
constexpr size_t kClientQueue = 256 << 10;
constexpr int kMaxEvents = 64;

volatile sig_atomic_t stop_requested = 0;

Nanos Now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1'000'000'000LL + ts.tv_nsec;
}

[[noreturn]] void Die(const char* what) {
  std::fprintf(stderr, "wan-relay: %s: %s\n", what, std::strerror(errno));
  std::exit(1);
}

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

/// A fixed-capacity byte ring; its memory is touched only as it fills.
class Ring {
 public:
  explicit Ring(size_t capacity)
      : buffer_(std::make_unique_for_overwrite<char[]>(capacity)), capacity_(capacity) {}
  size_t size() const { return size_; }
  size_t room() const { return capacity_ - size_; }
  /// The free bytes that follow the data without wrapping.
  char* free_begin(size_t* length) {
    const size_t start = (head_ + size_) % capacity_;
    *length = std::min(room(), capacity_ - start);
    return buffer_.get() + start;
  }
  void commit(size_t n) { size_ += n; }
  /// The oldest bytes, as many as follow without wrapping.
  const char* data(size_t* length) const {
    *length = std::min(size_, capacity_ - head_);
    return buffer_.get() + head_;
  }
  void consume(size_t n) {
    size_ -= n;
    head_ = size_ == 0 ? 0 : (head_ + n) % capacity_;  // an empty ring reads into one piece
  }

 private:
  std::unique_ptr<char[]> buffer_;
  size_t capacity_, head_ = 0, size_ = 0;
};

/// The bytes of a stream up to `end` reach their next stage at `at`.
struct Mark {
  uint64_t end;
  Nanos at;
};

void AddMark(std::deque<Mark>& marks, uint64_t end, Nanos at) {
  if (!marks.empty() && marks.back().at == at)
    marks.back().end = end;
  else
    marks.push_back({end, at});
}

/// One direction of a connection. Stream offsets count from its first byte.
struct Direction {
  explicit Direction(size_t capacity) : queue(capacity) {}
  Ring queue;                 // read from the source, not yet written to the destination
  uint64_t read = 0;          // read from the source
  uint64_t sent = 0;          // put on the link
  uint64_t arrived = 0;       // arrived at the far end of the link
  uint64_t written = 0;       // written to the destination
  std::deque<Mark> arrivals;  // when what was sent arrives
  bool source_ended = false;
  Nanos end_arrives = kNever;  // when the source's end of stream reaches the destination
  bool destination_shut = false;
  // The congestion window, kept in the server's direction only.
  uint64_t window = kInitialWindow;
  uint64_t acknowledged = 0;
  std::deque<Mark> acks;  // when what was written is acknowledged
};

struct Side {
  Fd fd;
  bool readable = false;
  bool writable = false;
};

struct Connection {
  Connection(int client_fd, int server_fd, Nanos handshake_done)
      : client{Fd(client_fd)}, server{Fd(server_fd)}, established(handshake_done) {}
  Side client, server;
  bool connected = false;  // our own connection to the server is up
  bool failed = false;
  Nanos established;    // when the client's handshake would have completed
  uint64_t served = 0;  // the turn at the cap's tokens this connection had last
  Direction up{kClientQueue}, down{kServerQueue};
};

struct Options {
  int listen_port = -1;
  sockaddr_in target{};
  Nanos rtt = -1;
  double bytes_per_second = 0;  // 0: no cap
};

class Relay {
 public:
  explicit Relay(const Options& options);
  void Run();

 private:
  void Accept(Nanos now);
  bool Pass(Nanos now);
  bool CheckConnected(Connection& c);
  bool Read(Connection& c, Side& source, Direction& d, Nanos now);
  bool Deliver(Connection& c, Direction& d, Side& destination, Nanos now);
  uint64_t PutOnLink(Direction& d, Nanos now, uint64_t limit);
  bool SendDown(Nanos now);
  void TakeAcks(Direction& d, Nanos now);
  Nanos NextEvent(Nanos now) const;

  Options options_;
  Nanos half_rtt_;
  Fd epoll_, listener_;
  std::list<std::unique_ptr<Connection>> connections_;
  size_t carried_ = 0, most_at_once_ = 0;
  // The shared bandwidth cap: tokens are bytes that may be put on the link now.
  double tokens_ = 0, burst_ = 0, quantum_ = 0;
  Nanos tokens_at_ = 0;
  bool token_starved_ = false;
  uint64_t turns_ = 0;
};

void SetNoDelay(int fd) {
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

Relay::Relay(const Options& options)
    : options_(options),
      half_rtt_(options.rtt / 2),
      epoll_(epoll_create1(EPOLL_CLOEXEC)),
      listener_(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {
  if (epoll_.get() < 0) Die("epoll_create1");
  if (listener_.get() < 0) Die("socket");
  const int on = 1;
  setsockopt(listener_.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(options.listen_port);
  if (bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) < 0) Die("bind");
  if (listen(listener_.get(), 128) < 0) Die("listen");
  if (options.listen_port == 0) {
    socklen_t length = sizeof address;
    getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &length);
    std::printf("%d\n", ntohs(address.sin_port));
    std::fflush(stdout);
  }
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.ptr = nullptr;  // the listener
  if (epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, listener_.get(), &event) < 0) Die("epoll_ctl");
  if (options.bytes_per_second > 0) {
    // 10 ms of the rate, handed out in eighths so that connections take turns.
    burst_ = std::max(16384.0, options.bytes_per_second / 100);
    quantum_ = std::max(static_cast<double>(kSegment), burst_ / 8);
    tokens_ = burst_;
    tokens_at_ = Now();
  }
}

void Relay::Accept(Nanos now) {
  for (;;) {
    const int client = accept4(listener_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (client < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK)
        std::fprintf(stderr, "wan-relay: accept: %s\n", std::strerror(errno));
      return;
    }
    auto c = std::make_unique<Connection>(
        client, socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0), now + options_.rtt);
    const int server = c->server.fd.get();
    if (server < 0 || (connect(server, reinterpret_cast<const sockaddr*>(&options_.target),
                               sizeof options_.target) < 0 &&
                       errno != EINPROGRESS)) {
      std::fprintf(stderr, "wan-relay: connecting to the target: %s\n", std::strerror(errno));
      continue;  // closes the client's connection
    }
    SetNoDelay(client);
    SetNoDelay(server);
    for (Side* side : {&c->client, &c->server}) {
      epoll_event event{};
      event.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET;
      event.data.ptr = side;
      if (epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, side->fd.get(), &event) < 0) Die("epoll_ctl");
    }
    connections_.push_back(std::move(c));
    ++carried_;
    most_at_once_ = std::max(most_at_once_, connections_.size());
  }
}

bool Relay::CheckConnected(Connection& c) {
  if (c.connected || !c.server.writable) return false;
  int error = 0;
  socklen_t length = sizeof error;
  getsockopt(c.server.fd.get(), SOL_SOCKET, SO_ERROR, &error, &length);
  if (error != 0) {
    std::fprintf(stderr, "wan-relay: connect: %s\n", std::strerror(error));
    c.failed = true;
    return false;
  }
  c.connected = true;
  return true;
}

/// Reads what the source has while there is room. In the client's direction every byte goes on
/// the link as it is read: it arrives half a round trip after the handshake's round trip is over.
bool Relay::Read(Connection& c, Side& source, Direction& d, Nanos now) {
  bool progress = false;
  while (source.readable && !d.source_ended && d.queue.room() > 0 && !c.failed) {
    size_t length;
    char* free = d.queue.free_begin(&length);
    const ssize_t n = read(source.fd.get(), free, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK)
        source.readable = false;
      else
        c.failed = true;
      break;
    }
    progress = true;
    if (n == 0) {
      d.source_ended = true;
      break;
    }
    d.queue.commit(n);
    d.read += n;
  }
  if (&d == &c.up) {
    const Nanos arrives = std::max(now, c.established) + half_rtt_;
    if (d.sent < d.read) AddMark(d.arrivals, d.read, arrives);
    d.sent = d.read;
    if (d.source_ended && d.end_arrives == kNever) d.end_arrives = arrives;
  }
  return progress;
}

void Relay::TakeAcks(Direction& d, Nanos now) {
  while (!d.acks.empty() && d.acks.front().at <= now) {
    d.window = std::min(kReceiveWindow, d.window + (d.acks.front().end - d.acknowledged));
    d.acknowledged = d.acks.front().end;
    d.acks.pop_front();
  }
}

/// How many of the server's waiting bytes the window lets onto the link now.
uint64_t Sendable(const Direction& d) {
  const uint64_t in_flight = d.sent - d.acknowledged;
  return d.window > in_flight ? std::min(d.read - d.sent, d.window - in_flight) : 0;
}

/// Puts up to `limit` of the server's waiting bytes on the link, as far as the window allows.
uint64_t Relay::PutOnLink(Direction& d, Nanos now, uint64_t limit) {
  const uint64_t n = std::min(Sendable(d), limit);
  if (n > 0) {
    d.sent += n;
    AddMark(d.arrivals, d.sent, now + half_rtt_);
  }
  return n;
}

/// Puts the server's bytes on the link of every connection. Under the cap, connections take
/// turns at the bucket's tokens, a quantum each, the one served longest ago first; none takes
/// less than a segment (unless it has less to send), so that a starved relay sleeps until a
/// quantum has come in.
bool Relay::SendDown(Nanos now) {
  bool progress = false;
  if (options_.bytes_per_second <= 0) {
    for (auto& c : connections_)
      if (c->connected) progress |= PutOnLink(c->down, now, UINT64_MAX) > 0;
    return progress;
  }
  tokens_ = std::min(burst_, tokens_ + (now - tokens_at_) * options_.bytes_per_second / 1e9);
  tokens_at_ = now;
  std::vector<Connection*> waiting;
  for (auto& c : connections_)
    if (c->connected && Sendable(c->down) > 0) waiting.push_back(c.get());
  std::sort(waiting.begin(), waiting.end(),
            [](const Connection* a, const Connection* b) { return a->served < b->served; });
  for (bool any = true; any;) {
    any = false;
    for (Connection* c : waiting) {
      const uint64_t grant = static_cast<uint64_t>(std::min(quantum_, tokens_));
      if (grant < std::min<uint64_t>(Sendable(c->down), kSegment)) continue;
      const uint64_t n = PutOnLink(c->down, now, grant);
      if (n == 0) continue;
      tokens_ -= n;
      c->served = ++turns_;
      any = true;
    }
    progress |= any;
  }
  token_starved_ = false;
  for (Connection* c : waiting) token_starved_ |= Sendable(c->down) > 0;
  return progress;
}

/// Writes what has arrived to the destination; in the server's direction each written byte is
/// acknowledged half a round trip later. Passes the end of stream on once everything before it
/// is written and it has arrived itself.
bool Relay::Deliver(Connection& c, Direction& d, Side& destination, Nanos now) {
  while (!d.arrivals.empty() && d.arrivals.front().at <= now) {
    d.arrived = d.arrivals.front().end;
    d.arrivals.pop_front();
  }
  bool progress = false;
  while (destination.writable && d.written < d.arrived && !c.failed) {
    size_t length;
    const char* data = d.queue.data(&length);
    length = std::min<uint64_t>(length, d.arrived - d.written);
    const ssize_t n = send(destination.fd.get(), data, length, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK)
        destination.writable = false;
      else
        c.failed = true;
      break;
    }
    progress = true;
    d.queue.consume(n);
    d.written += n;
    if (&d == &c.down) AddMark(d.acks, d.written, now + half_rtt_);
  }
  if (d.source_ended && !d.destination_shut && d.written == d.read && now >= d.end_arrives) {
    shutdown(destination.fd.get(), SHUT_WR);
    d.destination_shut = true;
    progress = true;
  }
  return progress;
}

bool Relay::Pass(Nanos now) {
  bool progress = false;
  for (auto& c : connections_) {
    progress |= CheckConnected(*c);
    progress |= Read(*c, c->client, c->up, now);
    if (!c->connected) continue;
    progress |= Deliver(*c, c->up, c->server, now);
    progress |= Read(*c, c->server, c->down, now);
    TakeAcks(c->down, now);
  }
  progress |= SendDown(now);
  for (auto& c : connections_) {
    if (!c->connected) continue;
    Direction& d = c->down;
    if (d.source_ended && d.sent == d.read && d.end_arrives == kNever)
      d.end_arrives = now + half_rtt_;  // the end of stream goes on the link after the last byte
    progress |= Deliver(*c, d, c->client, now);
  }
  return progress;
}

Nanos Relay::NextEvent(Nanos now) const {
  Nanos next = kNever;
  for (const auto& c : connections_) {
    for (const Direction* d : {&c->up, &c->down}) {
      if (!d->arrivals.empty() && c->connected) next = std::min(next, d->arrivals.front().at);
      if (!d->destination_shut && d->end_arrives > now) next = std::min(next, d->end_arrives);
    }
    // An acknowledgement matters only to bytes waiting for the window.
    if (!c->down.acks.empty() && c->down.read > c->down.sent)
      next = std::min(next, c->down.acks.front().at);
  }
  if (token_starved_)
    next = std::min(next, now + static_cast<Nanos>(std::max(1.0, quantum_ - tokens_) * 1e9 /
                                                   options_.bytes_per_second));
  return next;
}

void Relay::Run() {
  sigset_t stop_signals, waiting_mask;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  // The stop signals are taken only while waiting, so that none slips in before a long wait.
  sigprocmask(SIG_BLOCK, &stop_signals, &waiting_mask);
  sigdelset(&waiting_mask, SIGINT);
  sigdelset(&waiting_mask, SIGTERM);
  epoll_event events[kMaxEvents];
  while (!stop_requested) {
    Nanos now = Now();
    while (Pass(now)) now = Now();
    std::erase_if(connections_, [](const auto& c) {
      return c->failed || (c->up.destination_shut && c->down.destination_shut);
    });
    const Nanos next = NextEvent(now);
    timespec timeout{};
    if (next != kNever) {
      const Nanos wait = std::max<Nanos>(0, next - Now());
      timeout.tv_sec = wait / 1'000'000'000;
      timeout.tv_nsec = wait % 1'000'000'000;
    }
    const int n = epoll_pwait2(epoll_.get(), events, kMaxEvents,
                               next == kNever ? nullptr : &timeout, &waiting_mask);
    if (n < 0) {
      if (errno == EINTR) continue;
      Die("epoll_pwait2");
    }
    for (int i = 0; i < n; ++i) {
      if (events[i].data.ptr == nullptr) {
        Accept(Now());
        continue;
      }
      Side* side = static_cast<Side*>(events[i].data.ptr);
      const uint32_t e = events[i].events;
      if (e & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) side->readable = true;
      if (e & (EPOLLOUT | EPOLLHUP | EPOLLERR)) side->writable = true;
    }
  }
  std::fprintf(stderr, "connections=%zu most_at_once=%zu\n", carried_, most_at_once_);
}

void OnStop(int) {
  stop_requested = 1;
}

[[noreturn]] void Usage() {
  std::fprintf(stderr,
               "usage: wan-relay --listen PORT --to ADDRESS:PORT --rtt-ms N [--rate-mbit M]\n");
  std::exit(2);
}

bool ParseNumber(const char* text, double* value) {
  char* end;
  errno = 0;
  *value = std::strtod(text, &end);
  return errno == 0 && end != text && *end == '\0' && *value >= 0;
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const char* value = argv[i + 1];
    double number;
    if (name == "--to") {
      const char* colon = std::strrchr(value, ':');
      if (!colon || !ParseNumber(colon + 1, &number) || number < 1 || number > 65535) Usage();
      const std::string host(value, colon);
      options.target.sin_family = AF_INET;
      options.target.sin_port = htons(static_cast<int>(number));
      if (inet_pton(AF_INET, host.c_str(), &options.target.sin_addr) != 1) Usage();
    } else if (!ParseNumber(value, &number)) {
      Usage();
    } else if (name == "--listen" && number <= 65535) {
      options.listen_port = static_cast<int>(number);
    } else if (name == "--rtt-ms") {
      options.rtt = static_cast<Nanos>(number * 1e6);
    } else if (name == "--rate-mbit") {
      options.bytes_per_second = number * 1e6 / 8;
    } else {
      Usage();
    }
  }
  if (argc % 2 != 1 || options.listen_port < 0 || options.target.sin_family != AF_INET ||
      options.rtt < 0)
    Usage();
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  struct sigaction action {};
  action.sa_handler = OnStop;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  Relay(options).Run();
  return 0;
}
