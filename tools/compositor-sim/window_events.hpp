#pragma once
// The events the compositor sends when its windows change, worked out from
// the window list before and after the change, window by window (by
// address): openwindow>>ADDRESS,WORKSPACE,CLASS,TITLE for a window that
// appeared, closewindow>>ADDRESS for one that went, movewindow>>ADDRESS,
// WORKSPACE and movewindowv2>>ADDRESS,ID,WORKSPACE for one on another
// workspace, windowtitle>>ADDRESS and windowtitlev2>>ADDRESS,TITLE for a new
// title. An address is written as the compositor writes it in events, in hex
// without "0x". A list that cannot be read has no windows.

#include <string>
#include <string_view>
#include <vector>

namespace tessaly::sim::detail {

std::vector<std::string> window_events(std::string_view before, std::string_view after);

}  // namespace tessaly::sim::detail
