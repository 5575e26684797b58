#pragma once
// How many tasks started without waiting (startDetached) have not ended yet. Thread: main
// thread only. Tests wait for it to fall to zero before they end, so that no task is left
// suspended when the program goes.

namespace orlun {

int detachedTasksRunning();

}  // namespace orlun
