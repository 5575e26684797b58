#pragma once
// The one entry the host's start-up calls to serve the named channels.

class QMainWindow;

namespace orlun {

class ChannelHub;
class HostBridge;

// Creates the bridge of "orlun/win", "orlun/files", "orlun/media", "orlun/bonjour" and
// "orlun/update" on the session bus, with its update layer, and installs its handlers on
// the hub. The bridge is a child of the window (of the hub without one) and lives as long
// as it; its updater() serves the menu items "Check for Updates…" (checkNow) and "Check
// for Updates Automatically" (bindAutoItem). Call once, before the App's entry.
// Thread: main thread.
HostBridge* installHostChannels(ChannelHub& hub, QMainWindow* window);

}  // namespace orlun
