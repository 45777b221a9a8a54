// Sequential GET requests through the http_request command against a local nginx, compared
// with wrk on one connection in the same run. Prints both rates and their ratio; wrk runs by
// time, so its run is sized from a one-second calibration to about the same number of requests.
//
//   quillmar_http_bench [--requests N] [--rounds K] [--min-ratio R] [--without-wrk]
//
// With --min-ratio the exit status is 1 when the ratio falls below R.

#include "NginxBench.h"
#include "host/NativeHost.h"

#include <chrono>
#include <iostream>
#include <memory>
#include <string>

using namespace quillmar;

namespace {

QCoro::Task<double> quillmarRate(std::shared_ptr<host::NativeHost> host, std::string url, int requests) {
    host::HttpRequest request{url, "GET", {}, {}, {}, {}};
    // Warm-up: the first request opens the connection that all others reuse.
    for (int i = 0; i < 100; ++i) (void)co_await host->http_request(request);
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < requests; ++i) {
        Result<host::HttpResponse> response = co_await host->http_request(request);
        if (!response || response->status != 200) {
            std::cerr << "request " << i
                      << " failed: " << (response ? std::to_string(response->status) : response.error())
                      << '\n';
            co_return 0.0;
        }
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
    co_return requests / elapsed.count();
}

bench::RateFunction makeRateFunction() {
    auto created = host::NativeHost::create();
    if (!created) {
        std::cerr << created.error() << '\n';
        return {};
    }
    std::shared_ptr<host::NativeHost> host = std::move(*created);
    return [host](std::string url, int requests) { return quillmarRate(host, std::move(url), requests); };
}

}  // namespace

int main(int argc, char* argv[]) { return bench::runNginxBench(argc, argv, "http_request", makeRateFunction); }
