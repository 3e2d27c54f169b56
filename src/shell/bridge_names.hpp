// The names by which pages and the shell find each other through the page
// bridge. Scripts that the shell adds to pages are written against these, so
// each name lives here once.
#pragma once

#include <string_view>

namespace orv::shell {

// The shell's own URL scheme, which also names the local origin's host
// ("orvan://localhost/..." or "http://orvan.localhost/...").
inline constexpr std::string_view kLocalScheme = "orvan";

// The global object through which page script reaches the shell, and its
// function invoke(command, args) that returns a Promise.
inline constexpr std::string_view kBridgeObject = "__ORVAN_BRIDGE__";
inline constexpr std::string_view kBridgeInvoke = "invoke";

// Service commands are written kCommandPrefix + service + kCommandSeparator + command.
inline constexpr std::string_view kCommandPrefix = "plugin:";
inline constexpr char kCommandSeparator = '|';

// The bridge's internal channel service, from which pages fetch data that the
// shell streams to them, and its fetch command.
inline constexpr std::string_view kChannelService = "__orvan-channel__";
inline constexpr std::string_view kChannelFetchCommandName = "fetch";
inline constexpr std::string_view kChannelFetchCommand = "plugin:__orvan-channel__|fetch";

static_assert(kChannelFetchCommand.size() == 30, "the channel fetch command is 30 characters long");
static_assert(kChannelFetchCommand.size() ==
              kCommandPrefix.size() + kChannelService.size() + 1 + kChannelFetchCommandName.size());
static_assert(kChannelFetchCommand.starts_with(kCommandPrefix));
static_assert(kChannelFetchCommand.substr(kCommandPrefix.size(), kChannelService.size()) == kChannelService);
static_assert(kChannelFetchCommand[kCommandPrefix.size() + kChannelService.size()] == kCommandSeparator);
static_assert(kChannelFetchCommand.ends_with(kChannelFetchCommandName));

}  // namespace orv::shell
