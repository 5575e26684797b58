#pragma once
// The host's ways out of the program (the window's quit shortcut, the host's tray, SIGINT
// and SIGTERM) all end it through the App's one quit path: the App stops play counting, the
// folder watcher and sync (awaited), releases keep-awake and then ends the event loop.

namespace orlun {

class ChannelHub;

// Asks the App to quit. Before the App can take the request (it has not started its
// desktop adapter yet), or on a second request while a quit is under way, the event loop
// ends at once. Thread: main thread; never throws.
void requestQuit(ChannelHub* hub);

}  // namespace orlun
