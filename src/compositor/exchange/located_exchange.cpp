/*
 * Joins socket discovery to the exchange: the place found supplies the path to connect to, the
 * words added to a failure and the location returned with a reply.
 */
#include "compositor/exchange/located_exchange.hpp"

namespace tessaly::compositor {

namespace {

void name_places(CompositorError& error, const SocketPlace& place) {
    error.detail += " at ";
    error.detail += place.path;
    if (!place.passed_over.empty()) {
        error.detail += "; ";
        error.detail += place.passed_over;
    }
}

}  // namespace

Result<LocatedReply, CompositorError> located_exchange(std::string_view signature,
                                                       const CompositorRequest& request,
                                                       const Deadline& deadline,
                                                       const ExchangeOptions& options) {
    const SocketPlace place = locate_socket(signature);
    auto reply = compositor_exchange(place.path, request, options, deadline);
    if (!reply) {
        // Other kinds concern a reply that did arrive, so their detail stays as it is.
        if (reply.error().kind == CompositorErrorKind::SocketIo) {
            name_places(reply.error(), place);
        }
        return Err{std::move(reply.error())};
    }
    // With options.into set, text is empty here and the reply is in that buffer.
    return LocatedReply{std::move(reply.value()), place.location};
}

}  // namespace tessaly::compositor
