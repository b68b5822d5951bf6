#pragma once
// The compositor client in one include: socket exchange, window list, focus.

#include "compositor/error.hpp"
#include "compositor/focus.hpp"
#include "compositor/socket.hpp"
#include "compositor/window_list.hpp"
