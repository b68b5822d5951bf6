#pragma once
// The compositor client in one include, in the order a request goes: where the
// socket is and the exchange on it, the window list, the focus.

#include "compositor/exchange/discovery.hpp"
#include "compositor/exchange/error.hpp"
#include "compositor/exchange/failure_report.hpp"
#include "compositor/exchange/located_exchange.hpp"
#include "compositor/exchange/socket.hpp"
#include "compositor/focus/focus.hpp"
#include "compositor/windows/window_list.hpp"
