#include "app_entry.h"

#include "app_start.h"

namespace orlun {

QCoro::Task<> appMain(AppHostContext context) {
    // The composition root lives as long as the process.
    static AppStart* start = nullptr;
    start = new AppStart();
    auto running = start->run(context);
    co_await std::move(running);
}

}  // namespace orlun
