#pragma once
// One request to the compositor at whichever place discovery finds it
// (discovery.hpp), with every failure naming the place it tried.

#include <string>
#include <string_view>

#include "compositor/exchange/deadline.hpp"
#include "compositor/exchange/discovery.hpp"
#include "compositor/exchange/error.hpp"
#include "compositor/exchange/socket.hpp"
#include "core/result.hpp"

namespace tessaly::compositor {

struct LocatedReply {
    std::string text;
    SocketLocation location = SocketLocation::Classic;
};

// Runs `request` by `deadline` on the control socket of `signature` found by
// locate_socket(): the runtime directory's when it exists there, otherwise
// the /tmp place. One place is connected to, once. At either place the peer
// must run as this process's user (see compositor_connect). A SocketIo
// failure names the path it tried, and also, when the runtime directory had
// no socket, that place and what was found there; its os_error stays the
// one of the connect that failed. Writes nothing.
Result<LocatedReply, CompositorError> located_exchange(std::string_view signature,
                                                       const CompositorRequest& request,
                                                       const Deadline& deadline,
                                                       const ExchangeOptions& options);

}  // namespace tessaly::compositor
