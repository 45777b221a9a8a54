// Sequential GET requests through the REST send pipeline (expansion, address building, the host
// bridge and http_request) against a local nginx, compared with wrk on one connection in the same
// run, as quillmar_http_bench does for http_request alone.
//
//   quillmar_rest_send_bench [--requests N] [--rounds K] [--min-ratio R] [--without-wrk]

#include "NginxBench.h"
#include "host/NativeHost.h"
#include "model/HostBridge.h"
#include "rest/RestSend.h"

#include <chrono>
#include <iostream>
#include <memory>
#include <string>

using namespace quillmar;

namespace {

struct Sender {
    std::unique_ptr<host::NativeHost> host;
    std::unique_ptr<model::HostBridge> bridge;
};

// A request as a user writes one: a path template, a query parameter with a placeholder, a
// header parameter and a user header.
model::RestRequest benchRequest(const std::string& url) {
    model::RestRequest request;
    request.id = "bench";
    request.name = "Request 1";
    request.endpoint = url;
    request.params = {{"id", "42", model::ParamStyle::Template, false},
                      {"q", "${#Project#term}", model::ParamStyle::Query, false},
                      {"X-Trace", "bench", model::ParamStyle::Header, false}};
    request.headers = {{"Accept", "application/json", true}};
    return request;
}

QCoro::Task<double> restSendRate(std::shared_ptr<Sender> sender, std::string url, int requests) {
    const model::RestRequest request = benchRequest(url);
    model::ExpansionSnapshot snapshot;
    snapshot.scopes.Project = {{"term", "a b"}};
    const model::SendDependencies dependencies = model::standardDependencies(*sender->bridge);
    const std::string path = "items/{id}";
    // Warm-up: the first request opens the connection that all others reuse.
    for (int i = 0; i < 100; ++i) {
        (void)co_await rest::sendRest(model::HttpMethod::Get, path, request, snapshot, dependencies);
    }
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < requests; ++i) {
        model::Exchange exchange =
            co_await rest::sendRest(model::HttpMethod::Get, path, request, snapshot, dependencies);
        if (!exchange.response || exchange.response->status != 200) {
            std::cerr << "request " << i << " failed: "
                      << (exchange.response ? std::to_string(exchange.response->status)
                                            : exchange.error.value_or("?"))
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
    auto sender = std::make_shared<Sender>();
    sender->host = std::move(*created);
    sender->bridge = std::make_unique<model::HostBridge>(*sender->host);
    return [sender](std::string url, int requests) { return restSendRate(sender, std::move(url), requests); };
}

}  // namespace

int main(int argc, char* argv[]) { return bench::runNginxBench(argc, argv, "sendRest", makeRateFunction); }
