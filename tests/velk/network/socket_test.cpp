#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "velk/network/ipv4.h"

namespace {

namespace net = velk::network::v8;
using net::detail::linux_api::socket;

struct listener {
  socket s;
  net::endpoint<net::ipv4_protocol::address> where;
};

listener listen_on_loopback() {
  auto s = net::tcp_ipv4_protocol::create();
  EXPECT_TRUE(s);
  listener l{std::move(s).value(), {}};
  EXPECT_TRUE(net::ipv4_protocol::bind_endpoint(l.s, {net::ipv4_protocol::address::from_loopback(), 0}));
  EXPECT_TRUE(net::detail::linux_api::api_socket_listen(l.s, 16));
  auto local = net::ipv4_protocol::local_endpoint(l.s);
  EXPECT_TRUE(local);
  l.where = local.value();
  return l;
}

TEST(Socket, BindingAPortInUseFailsWithTheBindError) {
  auto first = listen_on_loopback();
  auto second = net::tcp_ipv4_protocol::create();
  ASSERT_TRUE(second);
  auto bound = net::ipv4_protocol::bind_endpoint(second.value(), first.where);
  ASSERT_FALSE(bound);
  const auto* e = bound.get_error().get_if<net::error::socket_operation>();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->get_kind(), net::error::socket_operation::kind::bind);
  EXPECT_EQ(e->get_system_error(), EADDRINUSE);
}

TEST(Socket, NonBlockingAcceptAndReceiveAreTryAgainErrors) {
  auto l = listen_on_loopback();
  ASSERT_TRUE(l.s.set_non_block_value(true));
  auto none = net::detail::linux_api::api_socket_accept(l.s);
  ASSERT_FALSE(none);
  EXPECT_TRUE(net::error::is_try_again_error(none.get_error()));

  auto client = net::tcp_ipv4_protocol::create();
  ASSERT_TRUE(client);
  ASSERT_TRUE(net::ipv4_protocol::connect_endpoint(client.value(), l.where));
  auto accepted = net::detail::linux_api::api_socket_accept(l.s);
  ASSERT_TRUE(accepted);
  auto server_side = std::move(accepted).value();
  ASSERT_TRUE(server_side.set_non_block_value(true));
  char buffer[8];
  auto nothing = net::ipv4_protocol::receive_message(server_side, buffer, sizeof buffer);
  ASSERT_FALSE(nothing);
  EXPECT_TRUE(net::error::is_try_again_error(nothing.get_error()));
  EXPECT_FALSE(net::error::is_try_again_error(velk::core::v6::error(net::error::socket_status(0))));

  ASSERT_TRUE(net::ipv4_protocol::send_message(client.value(), "kanten", 6));
  std::string got;
  while (got.size() < 6) {
    auto n = net::ipv4_protocol::receive_message(server_side, buffer, sizeof buffer);
    if (n) got.append(buffer, n.value());
  }
  EXPECT_EQ(got, "kanten");
}

// A send to a peer that reset the connection is an error, never SIGPIPE.
TEST(Socket, SendToAResetPeerIsAnErrorWithoutSignal) {
  auto l = listen_on_loopback();
  auto client = net::tcp_ipv4_protocol::create();
  ASSERT_TRUE(client);
  ASSERT_TRUE(net::ipv4_protocol::connect_endpoint(client.value(), l.where));
  auto accepted = net::detail::linux_api::api_socket_accept(l.s);
  ASSERT_TRUE(accepted);
  {
    auto server_side = std::move(accepted).value();
    ASSERT_TRUE(net::detail::linux_api::api_socket_close(server_side));
    EXPECT_FALSE(server_side.is_open());
    EXPECT_FALSE(net::detail::linux_api::api_socket_close(server_side)) << "closing twice fails";
  }
  std::string block(1 << 16, 'x');
  bool failed = false;
  for (int i = 0; i < 100 && !failed; ++i) {
    auto sent = net::ipv4_protocol::send_message(client.value(), block.data(), block.size());
    if (!sent) {
      failed = true;
      const auto* e = sent.get_error().get_if<net::error::socket_operation>();
      ASSERT_NE(e, nullptr);
      EXPECT_TRUE(e->get_system_error() == EPIPE || e->get_system_error() == ECONNRESET) << e->get_system_error();
    }
  }
  EXPECT_TRUE(failed);
}

}  // namespace
