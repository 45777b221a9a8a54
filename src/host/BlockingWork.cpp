/*
 * Creates the shared thread pool on the first call and sets its limits exactly once.
 */
#include "BlockingWork.h"

namespace quillmar::host {

QThreadPool& blockingPool() {
    static QThreadPool pool;
    static const bool configured = [] {
        pool.setMaxThreadCount(64);
        pool.setExpiryTimeout(10'000);
        return true;
    }();
    (void)configured;
    return pool;
}

}  // namespace quillmar::host
