/* The anchor for the idle-connection memory benchmark: a trivial epoll server
 * that answers the nanaimo/kanten handshake byte for byte (line, start packet,
 * version exchange) and then keeps the connection open and idle. Prints its
 * port on standard output and runs until standard input closes. */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

struct conexao {
  int fd;
  int etapa; /* 0 line, 1 version packet, 2 idle */
  unsigned n;
  unsigned char buf[136];
};

static const char linha[] = "000-TOVRA_2.13.1 {00000000-0000-0000-0000-000000000000}\r\n";
static const unsigned char inicio[6] = {0, 0, 0, 0, 0, 1};
static const unsigned char aceite[8] = {0, 0, 0, 2, 0, 3, 0, 0};

static void enviar(int fd, const void* p, size_t n) {
  const unsigned char* b = p;
  while (n > 0) {
    ssize_t r = send(fd, b, n, MSG_NOSIGNAL);
    if (r <= 0) return;
    b += r;
    n -= (size_t)r;
  }
}

static int tratar(struct conexao* c) {
  for (;;) {
    ssize_t r = recv(c->fd, c->buf + c->n, sizeof c->buf - c->n, 0);
    if (r < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    if (r == 0) return -1;
    c->n += (unsigned)r;
    if (c->etapa == 0 && c->n >= 2 && c->buf[c->n - 2] == '\r' && c->buf[c->n - 1] == '\n') {
      enviar(c->fd, linha, sizeof linha - 1);
      enviar(c->fd, inicio, sizeof inicio);
      c->etapa = 1;
      c->n = 0;
    } else if (c->etapa == 1 && c->n >= 8) {
      enviar(c->fd, aceite, sizeof aceite);
      c->etapa = 2;
      c->n = 0;
    } else if (c->n == sizeof c->buf) {
      return -1;
    }
  }
}

int main(void) {
  int escuta = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  struct sockaddr_in a;
  memset(&a, 0, sizeof a);
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t t = sizeof a;
  if (escuta < 0 || bind(escuta, (struct sockaddr*)&a, sizeof a) != 0 || listen(escuta, 4096) != 0 ||
      getsockname(escuta, (struct sockaddr*)&a, &t) != 0) {
    perror("servidor_ancora");
    return 1;
  }
  printf("%u\n", (unsigned)ntohs(a.sin_port));
  fflush(stdout);

  int ep = epoll_create1(EPOLL_CLOEXEC);
  struct epoll_event ev;
  ev.events = EPOLLIN;
  ev.data.ptr = NULL;
  epoll_ctl(ep, EPOLL_CTL_ADD, escuta, &ev);
  ev.data.ptr = &ep; /* marks standard input */
  epoll_ctl(ep, EPOLL_CTL_ADD, 0, &ev);
  struct epoll_event eventos[256];
  for (;;) {
    int n = epoll_wait(ep, eventos, 256, -1);
    for (int i = 0; i < n; ++i) {
      void* p = eventos[i].data.ptr;
      if (p == &ep) return 0;
      if (p == NULL) {
        for (;;) {
          int fd = accept4(escuta, NULL, NULL, SOCK_NONBLOCK);
          if (fd < 0) break;
          struct conexao* c = calloc(1, sizeof *c);
          if (!c) {
            close(fd);
            continue;
          }
          c->fd = fd;
          struct epoll_event e;
          e.events = EPOLLIN;
          e.data.ptr = c;
          epoll_ctl(ep, EPOLL_CTL_ADD, fd, &e);
        }
        continue;
      }
      struct conexao* c = p;
      if (tratar(c) < 0) {
        epoll_ctl(ep, EPOLL_CTL_DEL, c->fd, NULL);
        close(c->fd);
        free(c);
      }
    }
  }
}
