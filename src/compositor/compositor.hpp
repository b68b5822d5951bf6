#pragma once
// The compositor client in one include: where the socket is, the exchange, window list, focus.

#include "compositor/discovery.hpp"
#include "compositor/error.hpp"
#include "compositor/failure_report.hpp"
#include "compositor/focus.hpp"
#include "compositor/located_exchange.hpp"
#include "compositor/socket.hpp"
#include "compositor/windows/window_list.hpp"
